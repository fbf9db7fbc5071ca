#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "graphics/errors.hpp"
#include "paint_fixture.hpp"
#include "painting/Bzpdata.hpp"

using namespace qv::Bzpdata;
using qv::Point;
using qv::Rect;

namespace {

int points_of(const Element& e) {
  return e.kind == Kind::CurveTo ? 3 : (e.kind == Kind::MoveTo || e.kind == Kind::LineTo) ? 1 : 0;
}

// The box of every point, control points included.
Rect hull(PathView path) {
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  for (const Element& e : path) {
    for (int i = 0; i < points_of(e); ++i) {
      x0 = std::min(x0, e.p[i].x), x1 = std::max(x1, e.p[i].x);
      y0 = std::min(y0, e.p[i].y), y1 = std::max(y1, e.p[i].y);
    }
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

void expect_rect_near(const Rect& a, const Rect& b, double eps) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.width, b.width, eps);
  EXPECT_NEAR(a.height, b.height, eps);
}

}  // namespace

TEST(PsiPath, HasTheFixedStructureAndExtent) {
  const Kind B = Kind::BeginPath, M = Kind::MoveTo, C = Kind::CurveTo, L = Kind::LineTo, Z = Kind::ClosePath;
  std::vector<Kind> expected = {B, M};
  auto add = [&](Kind k, int n) { expected.insert(expected.end(), n, k); };
  for (auto [k, n] : {std::pair{C, 5}, {L, 1}, {C, 5}, {L, 1}, {C, 3}, {L, 3}, {C, 3}, {L, 1}, {C, 5}, {L, 1},
                      {C, 6}, {L, 1}, {C, 3}, {L, 3}, {C, 3}, {Z, 1}})
    add(k, n);
  ASSERT_EQ(psi_path.size(), 47u);
  for (std::size_t i = 0; i < psi_path.size(); ++i) EXPECT_EQ(psi_path[i].kind, expected[i]) << i;

  EXPECT_EQ(psi_path[1].p[0], (Point{49.922, 38.438}));
  EXPECT_EQ(psi_path[2], (Element{C, {{55.234, 38.438}, {59.268, 39.336}, {62.021, 41.133}}}));
  EXPECT_EQ(psi_path[3], (Element{C, {{64.775, 42.93}, {66.611, 45.117}, {67.529, 47.695}}}));
  EXPECT_EQ(psi_path[6], (Element{C, {{76.514, 78.76}, {80.977, 80.391}, {87.188, 80.391}}}));
  EXPECT_EQ(psi_path[7].p[0], (Point{87.188, 78.164}));

  // The control points do not widen the box: bbox and the hull of every point agree.
  const Rect on_curve{1.406, 0.0, 85.782, 80.391};
  expect_rect_near(bbox(psi_path), on_curve, 1e-12);
  expect_rect_near(hull(psi_path), on_curve, 1e-12);
}

TEST(Bbox, CountsOnCurvePointsOfAnySign) {
  struct Case {
    const char* what;
    Path path;
    Rect box;
  };
  const Kind B = Kind::BeginPath, M = Kind::MoveTo, C = Kind::CurveTo, L = Kind::LineTo, Z = Kind::ClosePath;
  const std::vector<Case> cases = {
      {"no on-curve point", {{B, {}}, {Z, {}}}, {1000000.0, 1000000.0, -1000000.0, -1000000.0}},
      {"negative coordinates", {{M, {{-5, -7}}}, {L, {{-2, -3}}}}, {-5, -7, 3, 4}},
      {"beyond a million", {{M, {{2e6, 3e6}}}, {L, {{2.5e6, 3.5e6}}}}, {2e6, 3e6, 0.5e6, 0.5e6}},
      {"controls ignored", {{M, {{0, 0}}}, {C, {{-50, 90}, {60, -40}, {10, 10}}}}, {0, 0, 10, 10}},
  };
  for (const Case& k : cases) {
    Rect r = bbox(k.path);
    EXPECT_EQ(r, k.box) << k.what;
  }
}

TEST(BzpScale, FitsTheBoxIntoEitherSideAndTurnsItOver) {
  struct Case {
    Rect into;
    double k;
    Rect covered;  // the box of the result
  };
  const double kw = 512.0 / 85.782, kh = 70.0 / 80.391;
  const Case cases[] = {
      // Narrower rectangle: the width decides, the height is centred.
      {{0.0, 0.0, 512.0, 512.0}, kw, {0.0, (512.0 - kw * 80.391) / 2.0, 512.0, kw * 80.391}},
      // Flatter rectangle: the height decides, the width is centred.
      {{293.0, 37.0, 115.0, 70.0}, kh, {293.0 + (115.0 - kh * 85.782) / 2.0, 37.0, kh * 85.782, 70.0}},
  };
  for (const Case& c : cases) {
    Path p = bzp_scale(psi_path, c.into);
    ASSERT_EQ(p.size(), psi_path.size());
    expect_rect_near(bbox(p), c.covered, 1e-9);
    // Largest y (the arm tips, 80.391) to the smallest covered y; the foot (y 0) to the largest.
    EXPECT_NEAR(p[6].p[2].y, c.covered.y, 1e-9);
    EXPECT_NEAR(p[18].p[0].y, c.covered.y + c.covered.height, 1e-9);
    // Every point, control points too, goes through the same map.
    for (std::size_t i = 0; i < p.size(); ++i)
      for (int j = 0; j < points_of(psi_path[i]); ++j) {
        EXPECT_NEAR(p[i].p[j].x - p[1].p[0].x, c.k * (psi_path[i].p[j].x - psi_path[1].p[0].x), 1e-9);
        EXPECT_NEAR(p[i].p[j].y - p[1].p[0].y, -c.k * (psi_path[i].p[j].y - psi_path[1].p[0].y), 1e-9);
      }
  }
  // The caption's emblem: centred across its rectangle.
  Rect small = bbox(bzp_scale(psi_path, {293.0, 37.0, 115.0, 70.0}));
  EXPECT_NEAR(small.x, 313.15, 0.01);
  EXPECT_NEAR(small.x + small.width, 387.85, 0.01);
  Rect large = bbox(bzp_scale(psi_path, {0.0, 0.0, 512.0, 512.0}));
  EXPECT_NEAR(large.y, 16.088, 0.001);
  EXPECT_NEAR(large.y + large.height, 495.912, 0.001);
}

TEST(BzpScale, RefusesABoxWithoutWidthOrHeight) {
  const Kind M = Kind::MoveTo, L = Kind::LineTo, Z = Kind::ClosePath;
  const Path flat[] = {{{M, {{1, 5}}}, {L, {{9, 5}}}}, {{M, {{3, 1}}}, {L, {{3, 8}}}}, {{Z, {}}}};
  for (const Path& p : flat) {
    try {
      bzp_scale(p, {0, 0, 10, 10});
      ADD_FAILURE() << "accepted";
    } catch (const qv::Invalid_argument& e) {
      EXPECT_STREQ(e.what(), "Bzpdata.bzp_scale");
    }
  }
}

TEST(BzpPmap, AppliesToEveryPointAndLeavesMarkersAlone) {
  Path same = bzp_pmap([](Point p) { return p; }, psi_path);
  EXPECT_TRUE(std::equal(same.begin(), same.end(), psi_path.begin(), psi_path.end()));
  Path moved = bzp_pmap([](Point p) { return Point{p.x + 1, p.y * 2}; }, psi_path);
  EXPECT_EQ(moved[0], psi_path[0]);
  EXPECT_EQ(moved[46], psi_path[46]);
  EXPECT_EQ(moved[2].p[1], (Point{60.268, 78.672}));
  int visited = 0;
  bzp_iter([&](const Element&) { ++visited; }, psi_path);
  EXPECT_EQ(visited, 47);
}

TEST(DrawPsi, PaintsTheEmblemOnItsGroundWithFreeBandsAboveAndBelow) {
  qvtest::Bitmap b(512, 512);
  qv::draw_psi(b.ctx);
  const qvtest::Rgba ground = qvtest::bytes_of(qv::psi_background_color);
  const qvtest::Rgba letter = qvtest::bytes_of(qv::psi_color);
  // User rows y 0..15 and 496..511 (memory rows 511 - y): all ground.
  for (int row = 0; row < 16; ++row)
    for (int x = 0; x < 512; ++x) {
      ASSERT_EQ(b.at(x, row), ground) << x << "," << row;
      ASSERT_EQ(b.at(x, 511 - row), ground) << x << "," << 511 - row;
    }
  // The stem crosses the middle; the letter's top (arm tips) is at small user y, so in memory
  // it is at the bottom rows.
  EXPECT_EQ(b.at(256, 256), letter);
  EXPECT_EQ(b.at(4, 511 - 20), letter);     // left tip, just inside the band
  EXPECT_EQ(b.at(4, 20), ground);           // below the left arm, beside the foot
}

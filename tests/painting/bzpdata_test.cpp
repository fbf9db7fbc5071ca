#include "painting/Bzpdata.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "graphics/errors.hpp"
#include "paint_fixture.hpp"
#include "support/expect_error.hpp"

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
  for (auto [k, n] : {std::pair{C, 5},
                      {L, 1},
                      {C, 5},
                      {L, 1},
                      {C, 3},
                      {L, 3},
                      {C, 3},
                      {L, 1},
                      {C, 5},
                      {L, 1},
                      {C, 6},
                      {L, 1},
                      {C, 3},
                      {L, 3},
                      {C, 3},
                      {Z, 1}})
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

namespace {

// The on-curve point an element starts from: the end of the one before it.
Point start_of(std::size_t i) {
  const Element& e = psi_path[i - 1];
  return e.kind == Kind::CurveTo ? e.p[2] : e.p[0];
}

// Direction and signed curvature where element i leaves its start, or where it arrives at its end.
struct Local {
  double dx, dy, curvature;
};
Local local(std::size_t i, bool at_end) {
  const Element& e = psi_path[i];
  const Point a = start_of(i);
  if (e.kind == Kind::LineTo) return {e.p[0].x - a.x, e.p[0].y - a.y, 0.0};
  // A cubic's curvature at an end: 2/3 of the cross product of its two legs there over the first leg cubed.
  const Point q[4] = {a, e.p[0], e.p[1], e.p[2]};
  const Point p0 = at_end ? q[3] : q[0], p1 = at_end ? q[2] : q[1], p2 = at_end ? q[1] : q[2];
  const double ux = p1.x - p0.x, uy = p1.y - p0.y, vx = p2.x - p1.x, vy = p2.y - p1.y;
  const double len = std::hypot(ux, uy);
  // Reversed at the end, so that the direction and the sign of the turn are those of travel.
  const double k = (2.0 / 3.0) * (ux * vy - uy * vx) / (len * len * len);
  return at_end ? Local{-ux, -uy, -k} : Local{ux, uy, k};
}

Point mirrored(Point p) { return {2 * 44.297 - p.x, p.y}; }

}  // namespace

TEST(PsiPath, TurnsSmoothlyAtTheArmTipsAndWhereTheArmsMeetTheStem) {
  // Element i arrives where element i + 1 leaves: same direction, same curvature.
  struct Join {
    const char* where;
    std::size_t i;
  };
  const Join joins[] = {
      {"right arm, below its tip", 5},       {"right underside, towards the stem", 11},
      {"right underside into the stem", 12}, {"left stem into the underside", 23},
      {"left underside, from the stem", 24}, {"left arm, below its tip", 30},
  };
  for (const Join& j : joins) {
    SCOPED_TRACE(j.where);
    const Local in = local(j.i, true), out = local(j.i + 1, false);
    const double turn = std::atan2(in.dx * out.dy - in.dy * out.dx, in.dx * out.dx + in.dy * out.dy);
    EXPECT_LT(std::abs(turn), 1e-4) << "a corner of " << turn * 180 / M_PI << " degrees";
    EXPECT_NEAR(in.curvature, out.curvature, 1e-3) << "radius " << 1 / in.curvature << " then " << 1 / out.curvature;
  }
  // The left side mirrors the right about x = 44.297, element by element and in reverse.
  const std::pair<std::size_t, std::size_t> pairs[] = {{5, 31}, {11, 25}, {12, 24}};
  for (auto [right, left] : pairs) {
    const Element& r = psi_path[right];
    const Point want[3] = {mirrored(r.p[1]), mirrored(r.p[0]), mirrored(start_of(right))};
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(psi_path[left].p[k].x, want[k].x, 1e-9) << right << "/" << left << " #" << k;
      EXPECT_NEAR(psi_path[left].p[k].y, want[k].y, 1e-9) << right << "/" << left << " #" << k;
    }
  }
  EXPECT_EQ(psi_path[23].p[0], mirrored(psi_path[12].p[2]));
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
  for (const Path& p : flat) expect_invalid([&] { bzp_scale(p, {0, 0, 10, 10}); }, "Bzpdata.bzp_scale");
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
  EXPECT_EQ(b.at(4, 511 - 20), letter);  // left tip, just inside the band
  EXPECT_EQ(b.at(4, 20), ground);        // below the left arm, beside the foot
}

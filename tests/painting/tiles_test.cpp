#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "graphics/errors.hpp"
#include "paint_fixture.hpp"
#include "scene/Icosamodel.hpp"

using qv::Point;
using qv::Segment;
using qvtest::Bitmap;
using qvtest::Rgba;

namespace {

// Context 0 painted as launching paints it, from cleared memory so that nothing passes unpainted.
struct Atlas {
  Bitmap b{512, 256};
  explicit Atlas(bool caption = true) {
    qvtest::flip(b.ctx);
    qv::draw_triangle(b.ctx, 0.0);
    qv::draw_triangle(b.ctx, 256.0);
    if (caption) qv::draw_caption(b.ctx, 256.0);
  }
};

}  // namespace

TEST(TileHelpers, MoveAndTrimSegments) {
  const Segment s{{10.0, 20.0}, {30.0, 60.0}};
  EXPECT_EQ(qv::otrans(256.0, s), (Segment{{266.0, 20.0}, {286.0, 60.0}}));
  EXPECT_EQ(qv::trimseg(0.0, s), s);
  EXPECT_EQ(qv::trimseg(0.25, s), (Segment{{15.0, 30.0}, {25.0, 50.0}}));
  // The outline of tile 0 starts a tenth of side 0 in from corner A.
  const Point a{qv::face_margin * qv::sin60, 10.0}, b{94.5, qv::face_side * qv::sin60 - qv::face_margin};
  Point start = qv::trimseg(0.1, {a, b}).start;
  EXPECT_NEAR(start.x, 25.0385, 1e-4);
  EXPECT_NEAR(start.y, 23.3679, 1e-4);
  EXPECT_EQ(qv::face_height, std::floor(qv::face_side * qv::sin60 + 0.5));
}

TEST(DrawTriangle, PaintsTileAndTriangleColoursWhereTheFacesShowThem) {
  Atlas atlas;
  const Bitmap& b = atlas.b;
  const Rgba tile = qvtest::bytes_of(qv::tile_color), tri = qvtest::bytes_of(qv::triangle_color);
  // After the flip a painting point (x, y) is the pixel at column x of memory row y.
  struct Case {
    int x, y;
    Rgba expected;
  };
  for (Case k : {Case{128, 5, tile}, Case{94, 80, tri}, Case{384, 5, tile}, Case{94, 120, tri}, Case{94, 150, tile},
                 Case{200, 100, tile}, Case{5, 250, tile}})
    EXPECT_EQ(b.at(k.x, k.y), k.expected) << k.x << "," << k.y;
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 512; ++x) ASSERT_EQ(b.at(x, y)[3], 255) << "unpainted " << x << "," << y;
}

TEST(DrawTriangle, TheCornersAreRoundedFromATenthAndATwentiethOfEachSide) {
  Bitmap got(256, 256), want(256, 256);
  for (const Bitmap* b : {&got, &want}) qvtest::flip(b->ctx);
  qv::draw_triangle(got.ctx, 0.0);

  // The same tile from the literal geometry: the inset corners, each side cut by 0.1 at both ends
  // for the lines and by 0.05 for the control points.
  const double s60 = std::sqrt(3.0) / 2.0;
  const Point corner[3] = {{20.0 * s60, 10.0}, {94.5, 189.0 * s60 - 20.0}, {189.0 - 20.0 * s60, 10.0}};
  auto at = [&](int side, double f) {
    const Point p = corner[side], q = corner[(side + 1) % 3];
    return Point{p.x + f * (q.x - p.x), p.y + f * (q.y - p.y)};
  };
  const auto& c = want.ctx;
  qv::CgContext::setFillColor(c, {0.153, 0.263, 0.733, 1.0});
  qv::CgContext::fillRect(c, {0.0, 0.0, 256.0, 256.0});
  qv::CgContext::moveToPoint(c, at(0, 0.1));
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3;
    qv::CgContext::addLineToPoint(c, at(i, 0.9));
    qv::CgContext::addCurveToPoint(c, at(i, 0.95), at(j, 0.05), at(j, 0.1));
  }
  qv::CgContext::setFillColor(c, {0.125, 0.196, 0.918, 1.0});
  qv::CgContext::fillPath(c);

  int differ = 0;
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) differ += got.at(x, y) != want.at(x, y);
  EXPECT_EQ(differ, 0) << "pixels differ from the tile painted from the literal geometry";
}

TEST(DrawTriangle, TileOneIsTileZeroMovedRightExceptForTheCaption) {
  Atlas atlas;
  const Bitmap& b = atlas.b;
  // The caption's emblem rectangle and its line of text, with a pixel of anti-aliasing around.
  const qv::Rect e = qv::caption_emblem_rect(256.0);
  auto in_caption = [&](int x, int y) {
    bool emblem = x >= e.x - 1 && x <= e.x + e.width + 1 && y >= e.y - 1 && y <= e.y + e.height + 1;
    bool text = x >= 256 + 20 && x <= 256 + 170 && y >= 28 - 16 && y <= 28 + 6;
    return emblem || text;
  };
  int differing = 0;
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      if (b.at(x, y) == b.at(x + 256, y)) continue;
      ++differing;
      EXPECT_TRUE(in_caption(x + 256, y)) << "tile 1 differs at " << x + 256 << "," << y;
    }
  EXPECT_GT(differing, 1000);
  // Without the caption the two tiles are the same pixels.
  Atlas plain(false);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) ASSERT_EQ(plain.b.at(x, y), plain.b.at(x + 256, y)) << x << "," << y;
}

TEST(SelectTexture, MovesOnlyTheFacesSCoordinatesIntoTheChosenTile) {
  namespace I = qv::Icosamodel;
  I::init();
  const std::vector<double> before = qv::Raw::read_float(I::tex_coords, 0, qv::Raw::length(I::tex_coords));
  std::set<std::int64_t> face4;
  for (int i = 0; i < 3; ++i) face4.insert(qv::Raw::get(I::indices, 12 + i));

  auto s_of_face4 = [&] {
    std::multiset<double> s;
    for (std::int64_t n : face4) s.insert(qv::Raw::get_float(I::tex_coords, 2 * n));
    return s;
  };
  EXPECT_EQ(s_of_face4(), (std::multiset<double>{0.0, 0.369140625, 0.18359375}));
  for (int round = 0; round < 2; ++round) {
    qv::select_texture(4, 1);
    EXPECT_EQ(s_of_face4(), (std::multiset<double>{0.5, 0.869140625, 0.68359375})) << "round " << round;
    const std::vector<double> now = qv::Raw::read_float(I::tex_coords, 0, qv::Raw::length(I::tex_coords));
    for (std::size_t k = 0; k < now.size(); ++k) {
      const bool moved = k % 2 == 0 && face4.count(std::int64_t(k / 2));
      if (!moved) {
        EXPECT_EQ(now[k], before[k]) << "element " << k;
      }
    }
  }
  qv::select_texture(4, 0);
  EXPECT_EQ(qv::Raw::read_float(I::tex_coords, 0, qv::Raw::length(I::tex_coords)), before);
  // A face beyond the twenty fails through the index buffer's bounds check.
  EXPECT_THROW(qv::select_texture(20, 1), qv::Invalid_argument);
  EXPECT_EQ(qv::Raw::read_float(I::tex_coords, 0, qv::Raw::length(I::tex_coords)), before);
}

/*
 * Checks the teapot's vertex, normal and strip buffers as a surface, without drawing. The fixture
 * turns the strip buffer into lists of record numbers, and the tests rebuild triangles from those
 * lists to compare winding, normals and seams. Other tests scan the records directly for the
 * model's extent and for the normals at its outermost points. A separate test covers create, which
 * makes a static float buffer from a list of values.
 */
#include "scene/Teapotmodel.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <vector>

#include "graphics/Raw.hpp"
#include "scene/models.hpp"
#include "support/vec3.hpp"

using namespace qv;
using namespace qvtest;
using Raw::Kind;

namespace {

class Teapot : public ::testing::Test {
protected:
  void SetUp() override {
    Teapotmodel::init();
    records = Raw::length(Teapotmodel::vertices) / 3;
  }
  Vec position(std::int64_t r) const { return read(Teapotmodel::vertices, r); }
  Vec normal(std::int64_t r) const { return read(Teapotmodel::normals, r); }
  // Record r starts at element 3 * r in both float buffers, so one reader serves positions and
  // normals.
  static Vec read(const Raw::Buffer& b, std::int64_t r) {
    auto v = Raw::read_float(b, 3 * r, 3);
    return {v[0], v[1], v[2]};
  }
  // The strips as lists of record numbers, walked the way the draw loop walks them.
  std::vector<std::vector<std::int64_t>> strips(std::int64_t* end = nullptr) const {
    std::vector<std::vector<std::int64_t>> out;
    std::int64_t p = 0, len = Raw::length(Teapotmodel::strips);
    while (p < len) {
      std::int64_t n = Raw::get(Teapotmodel::strips, p);
      out.push_back(Raw::read(Teapotmodel::strips, p + 1, n));
      // Skips the count and its n entries: from p = 0 with n = 5 the next count is at 6.
      p += n + 1;
    }
    // Reports where the walk stopped. A last count that is too large would carry p beyond the
    // length, which the lists alone don't show.
    if (end) *end = p;
    return out;
  }
  // Number of vertex records, a third of the float count. SetUp fills it in after init.
  std::int64_t records = 0;
};

}  // namespace

TEST_F(Teapot, BuffersAreStaticOfTheirKindsAndBuiltOnce) {
  EXPECT_EQ(Raw::kind(Teapotmodel::vertices), Kind::Float);
  EXPECT_EQ(Raw::kind(Teapotmodel::normals), Kind::Float);
  EXPECT_EQ(Raw::kind(Teapotmodel::strips), Kind::ushort);
  for (const auto* b : {&Teapotmodel::vertices, &Teapotmodel::normals, &Teapotmodel::strips})
    EXPECT_TRUE(Raw::is_static(*b));
  // One index selects both a position and a normal, so the two buffers must have equal lengths.
  EXPECT_EQ(Raw::length(Teapotmodel::normals), Raw::length(Teapotmodel::vertices));
  EXPECT_EQ(Raw::length(Teapotmodel::vertices) % 3, 0);
  void* before = Teapotmodel::strips.data();
  Teapotmodel::init();
  EXPECT_EQ(Teapotmodel::strips.data(), before);
}

TEST_F(Teapot, StripsEndExactlyAtTheBufferAndUseEveryRecord) {
  std::int64_t end = 0;
  auto all = strips(&end);
  EXPECT_EQ(end, Raw::length(Teapotmodel::strips));
  std::vector<bool> used(static_cast<std::size_t>(records), false);
  for (const auto& s : all) {
    EXPECT_GE(s.size(), 3u);
    for (auto r : s) {
      // A fatal check, because the next line uses r as a subscript into used.
      ASSERT_LT(r, records);
      used[static_cast<std::size_t>(r)] = true;
    }
  }
  EXPECT_EQ(std::count(used.begin(), used.end(), false), 0);
}

TEST_F(Teapot, NormalsAreFiniteUnitVectorsAgreeingWithTheWinding) {
  for (std::int64_t r = 0; r < records; ++r) {
    Vec n = normal(r);
    ASSERT_TRUE(std::isfinite(n[0]) && std::isfinite(n[1]) && std::isfinite(n[2])) << r;
    EXPECT_NEAR(dot(n, n), 1.0, 1e-5) << r;
  }
  int triangles = 0;
  for (const auto& s : strips())
    for (std::size_t t = 0; t + 2 < s.size(); ++t) {
      // GL swaps the first two corners of every odd triangle of a strip to keep one facing.
      std::int64_t a = s[t + (t % 2)], b = s[t + 1 - (t % 2)], c = s[t + 2];
      Vec face = cross(sub(position(b), position(a)), sub(position(c), position(a)));
      // The squared cross product is the square of twice the area. Such a sliver has no dependable
      // direction to compare with the normals.
      if (dot(face, face) < 1e-20) continue;  // collapsed at a pole
      ++triangles;
      // The normals differ from corner to corner on a curved surface, so only the side they point
      // to is checked.
      for (auto r : {a, b, c}) EXPECT_GT(dot(face, normal(r)), 0) << "record " << r;
    }
  // Keeps the test from passing because nearly every triangle was skipped.
  EXPECT_GT(triangles, 1000);
}

TEST_F(Teapot, NormalsPointOutOfTheSurfaceAtItsLandmarks) {
  // Each landmark: the records at the extreme of one coordinate, and the normal they must have there.
  struct Case {
    const char* where;
    int axis;
    bool highest;
    Vec outward;
    // Least cosine between the normal and outward: 0.999999 allows about 0.08 degrees, 0.99 about
    // 8.
    double min_dot;
  } cases[] = {{"lid knob top", 1, true, {0, 1, 0}, 0.999999},
               {"bottom centre", 1, false, {0, -1, 0}, 0.999999},
               {"handle back", 0, false, {-1, 0, 0}, 0.99},
               {"widest front", 2, true, {0, 0, 1}, 0.99},
               {"widest back", 2, false, {0, 0, -1}, 0.99}};
  for (const auto& c : cases) {
    // Starts far outside the model so that the first record replaces it.
    double extreme = c.highest ? -1e9 : 1e9;
    for (std::int64_t r = 0; r < records; ++r)
      extreme = c.highest ? std::max(extreme, position(r)[c.axis]) : std::min(extreme, position(r)[c.axis]);
    // Several records can share the extreme point, and each must have the right normal. Exact
    // equality works because extreme is itself one of the values scanned.
    int found = 0;
    for (std::int64_t r = 0; r < records; ++r)
      if (position(r)[c.axis] == extreme) {
        ++found;
        EXPECT_GT(dot(normal(r), c.outward), c.min_dot) << c.where << ", record " << r;
      }
    EXPECT_GT(found, 0) << c.where;
  }
}

TEST_F(Teapot, FitsTheStatedBoxWithBaseOnZeroAndSpoutTowardPlusX) {
  // The box starts inside out, so the first record sets both ends.
  Vec lo{1e9, 1e9, 1e9}, hi{-1e9, -1e9, -1e9};
  for (std::int64_t r = 0; r < records; ++r)
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], position(r)[k]);
      hi[k] = std::max(hi[k], position(r)[k]);
    }
  EXPECT_NEAR(lo[0], -0.144, 1e-6);
  // The spout reaches further from the axis than the handle's 0.144, which tells +x from -x.
  EXPECT_NEAR(hi[0], 0.1646, 0.0005);
  EXPECT_EQ(lo[1], 0.0);
  EXPECT_NEAR(hi[1], 0.1512, 1e-6);
  EXPECT_NEAR(lo[2], -0.096, 1e-6);
  EXPECT_NEAR(hi[2], 0.096, 1e-6);
}

TEST(Create, TwelveFloatsBecomeAStaticFloatBufferInOrder) {
  // Each value is exact in single precision, so the doubles read back compare equal. A value such
  // as 0.1 would not.
  const std::vector<double> values = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0.25};
  Raw::Buffer b = create(values);
  EXPECT_TRUE(Raw::is_static(b));
  EXPECT_EQ(Raw::kind(b), Kind::Float);
  EXPECT_EQ(Raw::length(b), 12);
  EXPECT_EQ(Raw::read_float(b, 0, 12), values);
  // The buffer belongs to this test, which releases it after the last read.
  Raw::free_static(b);
}

TEST_F(Teapot, NeighbouringTrianglesAcrossSeamsTurnTheSameWay) {
  // Two triangles facing the same side run through a shared edge in opposite directions; a patch
  // turned inside out repeats its neighbours' directed edges along the seam.
  std::map<std::pair<Vec, Vec>, int> directed;
  for (const auto& s : strips())
    for (std::size_t t = 0; t + 2 < s.size(); ++t) {
      std::array<Vec, 3> p = {position(s[t + (t % 2)]), position(s[t + 1 - (t % 2)]), position(s[t + 2])};
      Vec face = cross(sub(p[1], p[0]), sub(p[2], p[0]));
      if (dot(face, face) < 1e-20) continue;
      // Adds the edges 0 to 1, 1 to 2 and 2 to 0, in the triangle's own direction.
      for (int k = 0; k < 3; ++k) ++directed[{p[k], p[(k + 1) % 3]}];
    }
  int shared = 0;
  for (const auto& [edge, count] : directed) {
    // A count of 2 means that two triangles run along the edge the same way, so one of them is
    // turned over.
    EXPECT_EQ(count, 1) << "edge from (" << edge.first[0] << ", " << edge.first[1] << ", " << edge.first[2] << ")";
    // Counts an edge whose reverse is also present, so an inner edge counts once for each
    // direction.
    shared += directed.count({edge.second, edge.first}) ? 1 : 0;
  }
  // Open borders have no partner, so not every edge need match: of 1000 directed edges, more than
  // 900 must.
  EXPECT_GT(shared, static_cast<int>(directed.size()) * 9 / 10);
}

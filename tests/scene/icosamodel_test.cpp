/*
 * Checks the icosahedron's four static buffers: their layout, their index order and the geometry
 * they describe. The 20 faces take three entries each from the index buffer, and each entry names
 * a record: three floats in the vertices and normals, two in the texture coordinates. The buffers
 * are shared by the whole process, so the texture coordinates are compared through a copy taken
 * before the first test, and the test that writes to a buffer puts the old value back.
 */
#include "scene/Icosamodel.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "graphics/Raw.hpp"
#include "support/vec3.hpp"

using namespace qv;
using namespace qvtest;
using Raw::Kind;

namespace {

// Records are three floats apart, so record 59 is read from elements 177 to 179, the last of 180.
Vec at(const Raw::Buffer& b, std::int64_t record) {
  return {Raw::get_float(b, 3 * record), Raw::get_float(b, 3 * record + 1), Raw::get_float(b, 3 * record + 2)};
}

// The texture coordinates as init builds them, taken before any test runs: painting the texture
// set (which tests of this program do) moves faces onto other tiles for the rest of the process.
class FirstTexCoords : public ::testing::Environment {
public:
  // GoogleTest runs an environment's SetUp before the first test, so init has to be called here
  // and not left to the fixture.
  void SetUp() override {
    Icosamodel::init();
    for (std::int64_t i = 0; i < Raw::length(Icosamodel::tex_coords); ++i)
      values.push_back(Raw::get_float(Icosamodel::tex_coords, i));
  }
  // Record r has its s at 2 * r and its t at 2 * r + 1.
  std::vector<double> values;
};
// Registered during static initialisation, ahead of the test run. GoogleTest owns the object and
// deletes it, so this pointer is only for reading.
FirstTexCoords* const first_tex_coords =
    static_cast<FirstTexCoords*>(::testing::AddGlobalTestEnvironment(new FirstTexCoords));

class Icosahedron : public ::testing::Test {
protected:
  void SetUp() override { Icosamodel::init(); }
  // Turns a face and corner into a record number: face 19, corner 2 is index entry 59, which holds
  // 24.
  static std::int64_t record(int face, int corner) { return Raw::get(Icosamodel::indices, 3 * face + corner); }
};

}  // namespace

TEST_F(Icosahedron, BuffersAreStaticOfTheirKindsAndBuiltOnce) {
  // 60 records give 60 * 3 = 180 floats for positions and normals and 60 * 2 = 120 for texture
  // coordinates. Record numbers stop at 59, so a ubyte holds them.
  struct Case {
    const Raw::Buffer& b;
    Kind kind;
    std::int64_t length;
  } cases[] = {{Icosamodel::vertices, Kind::Float, 180},
               {Icosamodel::normals, Kind::Float, 180},
               {Icosamodel::tex_coords, Kind::Float, 120},
               {Icosamodel::indices, Kind::ubyte, 60}};
  for (const auto& c : cases) {
    EXPECT_TRUE(Raw::is_static(c.b));
    EXPECT_EQ(Raw::kind(c.b), c.kind);
    EXPECT_EQ(Raw::length(c.b), c.length);
  }
  void* before = Icosamodel::vertices.data();
  const double s0 = Raw::get_float(Icosamodel::tex_coords, 0);
  // 0.75 is exact in single precision, so it can be compared for equality after the second init.
  Raw::set_float(Icosamodel::tex_coords, 0, 0.75);
  Icosamodel::init();
  EXPECT_EQ(Icosamodel::vertices.data(), before);
  // A second init must not undo changes made since (the tile choice moves s values).
  EXPECT_EQ(Raw::get_float(Icosamodel::tex_coords, 0), 0.75);
  Raw::set_float(Icosamodel::tex_coords, 0, s0);
}

TEST_F(Icosahedron, IndicesArePermutationInTabledOrder) {
  std::set<std::int64_t> seen;
  for (int i = 0; i < 60; ++i) seen.insert(Raw::get(Icosamodel::indices, i));
  EXPECT_EQ(seen.size(), 60u);
  // 60 different unsigned values with a maximum of 59 can only be 0 to 59, each used once.
  EXPECT_EQ(*seen.rbegin(), 59);
  EXPECT_EQ(Raw::read(Icosamodel::indices, 0, 3), (std::vector<std::int64_t>{10, 30, 5}));
  EXPECT_EQ(Raw::read(Icosamodel::indices, 57, 3), (std::vector<std::int64_t>{44, 4, 24}));
}

TEST_F(Icosahedron, EachCornerHeldByFiveRecordsInARow) {
  // Kept as floats so that they round as the buffer's values do and compare equal.
  const float a = 0.525731086730957f, b = 0.8506507873535156f;
  EXPECT_EQ(at(Icosamodel::vertices, 0), (Vec{0, -a, b}));
  EXPECT_EQ(at(Icosamodel::vertices, 59), (Vec{0, a, b}));
  for (int r = 0; r < 60; ++r) {
    // Integer division finds the first record of a group of five: 13 / 5 * 5 = 10.
    EXPECT_EQ(at(Icosamodel::vertices, r), at(Icosamodel::vertices, r / 5 * 5)) << r;
    // Only records 0 to 4 may hold the first corner, so the groups cannot all be the same point.
    EXPECT_EQ(at(Icosamodel::vertices, r) == at(Icosamodel::vertices, 0), r < 5) << r;
    EXPECT_NEAR(std::sqrt(dot(at(Icosamodel::vertices, r), at(Icosamodel::vertices, r))), 1.0, 1e-6);
  }
}

TEST_F(Icosahedron, FacesAreCounterClockwiseWithOutwardFaceNormals) {
  // The tabled values, each rounded to single precision as the buffer holds them.
  const float c1 = 0.3568221032619476f, c2 = 0.9341723322868347f, c3 = 0.5773502588272095f;
  const std::set<double> magnitudes = {0.0, c1, c2, c3};
  for (int f = 0; f < 20; ++f) {
    Vec p0 = at(Icosamodel::vertices, record(f, 0)), p1 = at(Icosamodel::vertices, record(f, 1)),
        p2 = at(Icosamodel::vertices, record(f, 2));
    Vec n = at(Icosamodel::normals, record(f, 0));
    EXPECT_EQ(at(Icosamodel::normals, record(f, 1)), n) << f;
    EXPECT_EQ(at(Icosamodel::normals, record(f, 2)), n) << f;
    for (double c : n) EXPECT_TRUE(magnitudes.count(std::fabs(c))) << f << ": " << c;
    EXPECT_NEAR(dot(n, n), 1.0, 1e-6);

    Vec face = cross(sub(p1, p0), sub(p2, p0));
    // The sum is not divided by three, because only its direction matters. The solid is centred on
    // the origin, so the sum points outward.
    Vec centroid = {p0[0] + p1[0] + p2[0], p0[1] + p1[1] + p2[1], p0[2] + p1[2] + p2[2]};
    EXPECT_GT(dot(face, centroid), 0) << "face " << f << " is clockwise from outside";
    // Parallel to the face's own normal, not just on the same side.
    EXPECT_NEAR(dot(face, n) / std::sqrt(dot(face, face)), 1.0, 1e-6) << f;
  }
  // Record 10 is the first corner of face 0, whose index entries are 10, 30, 5.
  EXPECT_EQ(at(Icosamodel::normals, 10), (Vec{c2, c1, 0}));
}

TEST_F(Icosahedron, EveryFaceGetsTheUprightTriangleOfTileZero) {
  // Top, bottom right and bottom left corners as s, t pairs. All are exact binary fractions, so
  // equality is fair after the float buffer.
  const double expected[3][2] = {{0.18359375, 0.640625}, {0.369140625, 0.0}, {0.0, 0.0}};
  for (int f = 0; f < 20; ++f)
    for (int k = 0; k < 3; ++k) {
      // Face 0, corner 0 is record 10, so its pair is read from values 20 and 21.
      EXPECT_EQ(first_tex_coords->values.at(std::size_t(2 * record(f, k))), expected[k][0]) << f;
      EXPECT_EQ(first_tex_coords->values.at(std::size_t(2 * record(f, k) + 1)), expected[k][1]) << f;
    }
}

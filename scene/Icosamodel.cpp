/*
 * Computes the icosahedron in double precision and stores it in four static buffers. Corners are
 * repeated per face, so that each record can carry its own face's normal and texture position. The
 * face table drives the work: it says which three records form a face, and a record's number
 * divided by five says which corner it holds.
 */
#include "scene/Icosamodel.hpp"

#include <array>
#include <cmath>

namespace qv::Icosamodel {

Raw::Buffer vertices;
Raw::Buffer normals;
Raw::Buffer tex_coords;
Raw::Buffer indices;

// The element count of the new buffer is that of a, so the write from index 0 fills it exactly.
Raw::Buffer of_float_array_static(Raw::Kind k, std::span<const double> a) {
  Raw::Buffer b = Raw::alloc_static(k, static_cast<std::int64_t>(a.size()));
  Raw::write_float(b, 0, a);
  return b;
}

Raw::Buffer of_array_static(Raw::Kind k, std::span<const std::int64_t> a) {
  Raw::Buffer b = Raw::alloc_static(k, static_cast<std::int64_t>(a.size()));
  Raw::write(b, 0, a);
  return b;
}

namespace {

constexpr int kCorners = 12;
constexpr std::size_t kRecords = 60;

// Record numbers of the 20 faces, three each; record r holds corner r / 5.
constexpr std::array<std::int64_t, kRecords> kFaceRecords = {
    10, 30, 5,  6,  35, 11, 15, 20, 25, 21, 16, 40, 55, 31, 26, 50, 27, 32, 45, 51,
    12, 46, 17, 52, 47, 36, 41, 0,  42, 37, 56, 1,  7,  57, 22, 2,  33, 13, 53, 58,
    8,  34, 28, 54, 18, 59, 29, 23, 48, 14, 38, 39, 9,  3,  49, 43, 19, 44, 4,  24};

// Apex up inside the left half of the face atlas: first, second, third record of a face.
constexpr std::array<double, 6> kFaceTex = {0.18359375, 0.640625, 0.369140625, 0.0, 0.0, 0.0};

using Vec = std::array<double, 3>;

// Dividing by r puts each corner at distance 1 from the centre: a is about 0.526 and b about
// 0.851, and their squares add up to 1.
std::array<Vec, kCorners> corner_positions() {
  const double phi = (1.0 + std::sqrt(5.0)) / 2.0;
  const double r = std::sqrt(1.0 + phi * phi);
  const double a = 1.0 / r, b = phi / r;
  return {{{0, -a, b},
           {b, 0, a},
           {b, 0, -a},
           {-b, 0, -a},
           {-b, 0, a},
           {-a, b, 0},
           {a, b, 0},
           {a, -b, 0},
           {-a, -b, 0},
           {0, -a, -b},
           {0, a, -b},
           {0, a, b}}};
}

}  // namespace

void init() {
  static bool built = false;
  if (built) return;
  const auto corner = corner_positions();

  std::array<double, kRecords * 3> pos{};
  // Five records in a row share a corner: records 35 to 39 all copy corner 7.
  for (std::size_t r = 0; r < kRecords; ++r)
    for (std::size_t c = 0; c < 3; ++c) pos[r * 3 + c] = corner[r / 5][c];

  // Normals in double from the exact corners, so that only the final store rounds to single precision.
  std::array<double, kRecords * 3> nrm{};
  std::array<double, kRecords * 2> tex{};
  // The face table names each record once, so each normal and texture slot is written exactly
  // once.
  for (std::size_t f = 0; f < kRecords / 3; ++f) {
    Vec centroid{0, 0, 0};
    // The sum is not divided by three, as normalising removes the scale. Face 0 has records 10,
    // 30, 5, so corners 2, 6, 1: the sum is about (2.227, 0.851, 0), its length 2.384 and the
    // normal (0.934, 0.357, 0).
    for (std::size_t i = 0; i < 3; ++i)
      for (std::size_t c = 0; c < 3; ++c)
        centroid[c] += corner[static_cast<std::size_t>(kFaceRecords[f * 3 + i] / 5)][c];
    const double len = std::sqrt(centroid[0] * centroid[0] + centroid[1] * centroid[1] + centroid[2] * centroid[2]);
    for (std::size_t i = 0; i < 3; ++i) {
      const auto r = static_cast<std::size_t>(kFaceRecords[f * 3 + i]);
      for (std::size_t c = 0; c < 3; ++c) nrm[r * 3 + c] = centroid[c] / len;
      tex[r * 2] = kFaceTex[i * 2];
      tex[r * 2 + 1] = kFaceTex[i * 2 + 1];
    }
  }

  vertices = of_float_array_static(Raw::Kind::Float, pos);
  normals = of_float_array_static(Raw::Kind::Float, nrm);
  tex_coords = of_float_array_static(Raw::Kind::Float, tex);
  indices = of_array_static(Raw::Kind::ubyte, kFaceRecords);
  // Set last, so an init cut short by an error is built again on the next call.
  built = true;
}

}  // namespace qv::Icosamodel

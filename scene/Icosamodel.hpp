// The icosahedron of the weekday view: 60 flat-shaded vertex records, built once into static buffers.
#pragma once

#include <cstdint>
#include <span>

#include "graphics/Raw.hpp"

namespace qv::Icosamodel {

// 60 records (x, y, z); each of the 12 corners is held by five records in a row (5k .. 5k+4).
extern Raw::Buffer vertices;
// 60 outward unit face normals, one per record.
extern Raw::Buffer normals;
// 60 (s, t) pairs; the only model data changed after start-up (tile choice moves the s values).
extern Raw::Buffer tex_coords;
// 20 counter-clockwise triangles as ubyte record numbers, a permutation of 0..59.
extern Raw::Buffer indices;

Raw::Buffer of_float_array_static(Raw::Kind k, std::span<const double> a);
Raw::Buffer of_array_static(Raw::Kind k, std::span<const std::int64_t> a);

// Builds the four buffers; later calls do nothing. Needs no GL context.
void init();

}  // namespace qv::Icosamodel

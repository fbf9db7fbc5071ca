// The teapot of the weekend view: a tessellation of the Bezier-patch teapot, built once into static buffers.
#pragma once

#include <cstdint>
#include <span>

#include "graphics/Raw.hpp"

namespace qv::Teapotmodel {

// Vertex records (x, y, z): up is +y, the base on y = 0, the spout toward +x.
extern Raw::Buffer vertices;
// One outward unit normal per record.
extern Raw::Buffer normals;
// Triangle strips, each its vertex count followed by that many ushort record numbers.
extern Raw::Buffer strips;

Raw::Buffer of_float_array_static(Raw::Kind k, std::span<const double> a);
Raw::Buffer of_array_static(Raw::Kind k, std::span<const std::int64_t> a);

// Builds the three buffers; later calls do nothing. Needs no GL context.
void init();

// The constant arrays in the program image, written at build time by tools/teapot_gen.
namespace data {
std::span<const double> vertices();
std::span<const double> normals();
std::span<const std::int64_t> strips();
}  // namespace data

}  // namespace qv::Teapotmodel

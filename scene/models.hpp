// Draw-time helpers over the model data: temporary float buffers and the teapot's strip walk.
#pragma once

#include <cstdint>
#include <span>

#include "graphics/Raw.hpp"

namespace qv {

// A static Float buffer holding a; the caller releases it with Raw::free_static.
Raw::Buffer create(std::span<const double> a);

// Draws every teapot strip from the one whose count is at element start of Teapotmodel::strips.
// The vertex and normal arrays must already point at the teapot, in a current GL context.
void drawelems(std::int64_t start);

// The spin of frame n, -2n degrees, less whole turns (which change nothing), so that a float holds
// it exactly after any number of frames. The remainder is taken on the integer: exact for every n.
inline double spin_angle(std::int64_t n) { return -2.0 * static_cast<double>(n % 180); }

}  // namespace qv

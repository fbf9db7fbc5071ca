// Capabilities, per-fragment state and GL errors; also the small value types the other GL units share.
// Every operation acts on the current GL ES 1.1 context and makes one GL call unless said otherwise.
#pragma once

#include <cstdint>
#include <string_view>

#include "graphics/GlTag.hpp"
#include "graphics/errors.hpp"

namespace qv::Gl {

// Three doubles (x, y, z), narrowed to float at the GL call. Exactly three values: {x, y, z}.
struct Vec3 {
  Vec3(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
  double x, y, z;
};

// Four doubles: a colour (r, g, b, a) or a vector (x, y, z, w). Exactly four values: {r, g, b, a}.
struct Vec4 {
  Vec4(double a0, double a1, double a2, double a3) : v{a0, a1, a2, a3} {}
  double v[4];
};

// A (low, high) pair of doubles, as frustum and ortho take them: {left, right}.
struct Range {
  double low, high;
};

// glEnable / glDisable(GL(cap)).
void enable(Tag cap);
void disable(Tag cap);
// glIsEnabled(GL(cap)).
bool is_enabled(Tag cap);
void finish();
void flush();

// glGetError as a symbol: no_error, invalid_enum, invalid_value, invalid_operation,
// stack_overflow, stack_underflow, out_of_memory; another code raises "glGetError: unknown error".
Tag get_error();
// Raises the pending GL error as GLerror("Invalid Value"), or "name: Invalid Value" when name is
// not empty; returns when there is none.
void raise_error(std::string_view name = {});

// Buffer elements per pixel: rgba and bgra 4, rgb 3, luminance_alpha 2, every other format 1.
int format_size(Tag format);

void depth_func(Tag func);
void depth_mask(bool flag);
void depth_range(double near_val, double far_val);
void color_mask(bool red, bool green, bool blue, bool alpha);
void stencil_mask(std::uint32_t mask);
void stencil_func(Tag func, int ref, std::uint32_t mask);
void stencil_op(Tag fail, Tag zfail, Tag zpass);
void blend_func(Tag sfactor, Tag dfactor);
void alpha_func(Tag func, double ref);
void logic_op(Tag opcode);

}  // namespace qv::Gl

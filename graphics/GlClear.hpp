// Clearing the buffers of the bound framebuffer.
#pragma once

#include <initializer_list>
#include <span>

#include "graphics/Gl.hpp"

namespace qv::GlClear {

// glClear of the OR of the bits of color, depth and stencil in the list; other names add
// nothing, and an empty list clears with mask 0.   GlClear::clear({Tag::color, Tag::depth});
void clear(std::span<const Tag> buffers);
void clear(std::initializer_list<Tag> buffers);

// glClearColor(r, g, b, alpha).
void color(double r, double g, double b, double alpha = 1.0);
// glClearDepthf.
void depth(double d);
// glClearStencil.
void stencil(int s);

}  // namespace qv::GlClear

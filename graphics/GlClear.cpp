/*
 * Clears the chosen buffers in one GL call and sets the values a clear writes. Those values are
 * context state, so they must be set before the clear that is to use them.
 */
#include "graphics/GlClear.hpp"

#include "graphics/gl_entry.hpp"

namespace qv::GlClear {

using gl_entry::gl;

void clear(std::span<const Tag> buffers) {
  GLbitfield mask = 0;
  for (Tag b : buffers) {
    switch (b) {
      case Tag::color: mask |= GL_COLOR_BUFFER_BIT; break;
      case Tag::depth: mask |= GL_DEPTH_BUFFER_BIT; break;
      case Tag::stencil: mask |= GL_STENCIL_BUFFER_BIT; break;
      default: break;
    }
  }
  gl.Clear(mask);
}

// The span is built explicitly: passing the list on as it is would select this same overload and
// recurse without end.
void clear(std::initializer_list<Tag> buffers) { clear(std::span<const Tag>(buffers.begin(), buffers.size())); }

void color(double r, double g, double b, double alpha) {
  gl.ClearColor(static_cast<GLfloat>(r), static_cast<GLfloat>(g), static_cast<GLfloat>(b), static_cast<GLfloat>(alpha));
}

void depth(double d) { gl.ClearDepthf(static_cast<GLfloat>(d)); }
void stencil(int s) { gl.ClearStencil(s); }

}  // namespace qv::GlClear

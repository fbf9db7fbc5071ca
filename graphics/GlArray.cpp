/*
 * Hands client memory to GL as vertex attribute arrays and draws from them. The pointer calls
 * store only an address; a draw reads through it for the arrays that enable has switched on, so
 * the memory must stay in place until the last such draw. Pointers and enables may come in either
 * order, but both must precede the draw. The addresses count as client memory only while no GL
 * buffer object is bound.
 */
#include "graphics/GlArray.hpp"

#include "graphics/gl_entry.hpp"

namespace qv::GlArray {

using gl_entry::gl;

namespace {

// The client-array constant of a name, or 0 for a name that is none.
GLenum client_array(Tag array) {
  switch (array) {
    case Tag::vertex: return GL_VERTEX_ARRAY;
    case Tag::normal: return GL_NORMAL_ARRAY;
    case Tag::color: return GL_COLOR_ARRAY;
    case Tag::texture_coord: return GL_TEXTURE_COORD_ARRAY;
    case Tag::point_size: return GL_POINT_SIZE_ARRAY_OES;
    // No client array has the constant 0, so it can stand for none, and each caller raises its own
    // message.
    default: return 0;
  }
}

GLint component_count(Tag count) {
  switch (count) {
    case Tag::one: return 1;
    case Tag::two: return 2;
    case Tag::three: return 3;
    case Tag::four: return 4;
    default: throw Gl::GLerror("ml_glSizeOfValue: invalid size");
  }
}

void require_static(const Raw::Buffer& b, const char* message) {
  if (!b.is_static()) throw Invalid_argument(message);
}

}  // namespace

void enable(Tag array) {
  const GLenum a = client_array(array);
  if (a == 0) throw Gl::GLerror("ml_glEnableClientState: invalid array");
  gl.EnableClientState(a);
}

void disable(Tag array) {
  const GLenum a = client_array(array);
  if (a == 0) throw Gl::GLerror("ml_glDisableClientState: invalid array");
  gl.DisableClientState(a);
}

void vertex(Tag count, const Raw::Buffer& b) {
  require_static(b, "GlArray.vertex : buffer must be static");
  // Worked out in its own statement because C++ leaves the order of arguments open: a bad kind is
  // thus reported before a bad count. The stride of 0 below means tightly packed values.
  const GLenum type = gl_type(b.kind());
  gl.VertexPointer(component_count(count), type, 0, b.data());
}

void tex_coord(Tag count, const Raw::Buffer& b) {
  require_static(b, "GlArray.tex_coord : buffer must be static");
  const GLenum type = gl_type(b.kind());
  gl.TexCoordPointer(component_count(count), type, 0, b.data());
}

void color(Tag count, const Raw::Buffer& b) {
  require_static(b, "GlArray.color : buffer must be static");
  const GLenum type = gl_type(b.kind());
  gl.ColorPointer(component_count(count), type, 0, b.data());
}

void normal(const Raw::Buffer& b) {
  require_static(b, "GlArray.normal : buffer must be static");
  // No count is passed, because a GL normal has three components.
  gl.NormalPointer(gl_type(b.kind()), 0, b.data());
}

void point_size(const Raw::Buffer& b) { gl.PointSizePointerOES(gl_type(b.kind()), 0, b.data()); }

void draw_arrays(Tag mode, int first, int count) { gl.DrawArrays(translate(mode), first, count); }

void draw_elements(Tag mode, int count, const Raw::Buffer& indices) {
  // With 6 indices a count of 6 passes and 7 raises; a smaller count draws from the leading
  // indices.
  if (count > Raw::length(indices)) throw Invalid_argument("GlArray.draw_elements");
  gl.DrawElements(translate(mode), count, gl_type(indices.kind()), indices.data());
}

}  // namespace qv::GlArray

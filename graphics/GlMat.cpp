/*
 * Drives GL's current matrix stack and moves whole matrices in and out of 16-float buffers. The
 * stack operations narrow their doubles to GLfloat and act on the stack that mode last selected,
 * so mode has to come before them. Buffers handed to load, mult and of_raw pass check_matrix
 * first; get_matrix and of_array build buffers that meet the same check.
 */
#include "graphics/GlMat.hpp"

#include "graphics/gl_entry.hpp"

namespace qv::GlMat {

using gl_entry::gl;

namespace {

inline GLfloat f(double v) { return static_cast<GLfloat>(v); }

// GL reads 16 floats from element 0: a buffer of another kind or length would be misread.
void check_matrix(const Raw::Buffer& m, const char* message) {
  // The message names the public function that was called, so the caller can tell which one
  // refused the buffer.
  if (m.kind() != Raw::Kind::Float || Raw::length(m) != 16) throw Invalid_argument(message);
}

}  // namespace

// qv::translate is the tag lookup, not this namespace's translate, which applies a translation to
// the current matrix.
void mode(Tag name) { gl.MatrixMode(qv::translate(name)); }
void load_identity() { gl.LoadIdentity(); }
void push() { gl.PushMatrix(); }
void pop() { gl.PopMatrix(); }

void frustum(Gl::Range x, Gl::Range y, Gl::Range z) {
  gl.Frustumf(f(x.low), f(x.high), f(y.low), f(y.high), f(z.low), f(z.high));
}
void ortho(Gl::Range x, Gl::Range y, Gl::Range z) {
  gl.Orthof(f(x.low), f(x.high), f(y.low), f(y.high), f(z.low), f(z.high));
}

void rotate(double angle, double x, double y, double z) { gl.Rotatef(f(angle), f(x), f(y), f(z)); }
void scale(double x, double y, double z) { gl.Scalef(f(x), f(y), f(z)); }
void translate(double x, double y, double z) { gl.Translatef(f(x), f(y), f(z)); }
void rotate3(double angle, const Gl::Vec3& a) { rotate(angle, a.x, a.y, a.z); }
void scale3(const Gl::Vec3& s) { scale(s.x, s.y, s.z); }
void translate3(const Gl::Vec3& t) { translate(t.x, t.y, t.z); }

void load(const Raw::Buffer& m) {
  check_matrix(m, "GlMat.load");
  // The cast holds only because check_matrix has established the Float kind.
  gl.LoadMatrixf(static_cast<const GLfloat*>(m.data()));
}

void mult(const Raw::Buffer& m) {
  check_matrix(m, "GlMat.mult");
  gl.MultMatrixf(static_cast<const GLfloat*>(m.data()));
}

Raw::Buffer get_matrix(Tag name) {
  // Translated before the allocation, so an unknown tag raises without creating a buffer.
  const GLenum pname = qv::translate(name);
  Raw::Buffer m = Raw::alloc(Raw::Kind::Float, 16);
  gl.GetFloatv(pname, static_cast<GLfloat*>(m.data()));
  return m;
}

Raw::Buffer of_raw(const Raw::Buffer& m) {
  check_matrix(m, "GlMat.of_raw");
  return m;
}

Raw::Buffer of_array(const std::vector<std::vector<double>>& rows) {
  if (rows.size() != 4) throw Invalid_argument("GlMat.of_array");
  for (const auto& row : rows)
    if (row.size() != 4) throw Invalid_argument("GlMat.of_array");
  Raw::Buffer m = Raw::alloc(Raw::Kind::Float, 16);
  // Row 3 fills elements 12 to 15, so a translation's x, y and z belong in rows[3][0] to
  // rows[3][2].
  for (std::size_t i = 0; i < 4; ++i) Raw::write_float(m, static_cast<std::int64_t>(4 * i), rows[i]);
  return m;
}

std::vector<std::vector<double>> to_array(const Raw::Buffer& m) {
  std::vector<std::vector<double>> rows;
  rows.reserve(4);
  for (std::int64_t i = 0; i < 4; ++i) rows.push_back(Raw::read_float(m, 4 * i, 4));
  return rows;
}

}  // namespace qv::GlMat

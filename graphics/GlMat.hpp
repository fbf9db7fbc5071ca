// Matrices: the current matrix stack, and matrices as 16-element float buffers in GL's
// column-major order.
#pragma once

#include <vector>

#include "graphics/Gl.hpp"
#include "graphics/Raw.hpp"

namespace qv::GlMat {

// glMatrixMode(GL(name)); name modelview, projection or texture.
void mode(Tag name);
void load_identity();
void push();
void pop();

// glFrustumf / glOrthof(x.low, x.high, y.low, y.high, z.low, z.high):
//   GlMat::frustum({-t, t}, {-t * r, t * r}, {0.01, 1000.0});
void frustum(Gl::Range x, Gl::Range y, Gl::Range z);
void ortho(Gl::Range x, Gl::Range y, Gl::Range z);

// glRotatef(angle in degrees, x, y, z). An omitted component is 0.0.
void rotate(double angle, double x = 0.0, double y = 0.0, double z = 0.0);
// glScalef(x, y, z). An omitted factor is 0.0, not 1.0.
void scale(double x = 0.0, double y = 0.0, double z = 0.0);
// glTranslatef(x, y, z). An omitted component is 0.0.
void translate(double x = 0.0, double y = 0.0, double z = 0.0);
void rotate3(double angle, const Gl::Vec3& axis);
void scale3(const Gl::Vec3& factors);
void translate3(const Gl::Vec3& offset);

// glLoadMatrixf / glMultMatrixf of m. m must be a float buffer of 16 elements, else
// Invalid_argument("GlMat.load") / ("GlMat.mult").
void load(const Raw::Buffer& m);
void mult(const Raw::Buffer& m);

// A new 16-element float buffer filled by glGetFloatv(GL(name)); name modelview_matrix,
// projection_matrix or texture_matrix.
Raw::Buffer get_matrix(Tag name);

// m itself, once it has passed the check of load (else Invalid_argument("GlMat.of_raw")).
Raw::Buffer of_raw(const Raw::Buffer& m);
// A new matrix from 4 rows of 4 doubles, row i at elements 4i .. 4i+3, so each row is one column
// of the GL matrix; another shape raises Invalid_argument("GlMat.of_array").
Raw::Buffer of_array(const std::vector<std::vector<double>>& rows);
// The 4 rows back, row i from elements 4i .. 4i+3.
std::vector<std::vector<double>> to_array(const Raw::Buffer& m);

}  // namespace qv::GlMat

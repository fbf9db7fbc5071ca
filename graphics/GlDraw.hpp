// Per-vertex state, the viewport and rasterisation.
#pragma once

#include "graphics/Gl.hpp"

namespace qv::GlDraw {

void viewport(int x, int y, int width, int height);
// glShadeModel(GL(model)); flat or smooth.
void shade_model(Tag model);
void polygon_offset(double factor, double units);
void point_size(double size);
void line_width(double width);
// glFrontFace(GL(mode)); cw or ccw.
void front_face(Tag mode);
// glCullFace(GL(mode)); front, back or both.
void cull_face(Tag mode);
// glColor4f(r, g, b, alpha).
void color(double r, double g, double b, double alpha = 1.0);
// glNormal3f(x, y, z); an omitted component is 0.0.
void normal(double x = 0.0, double y = 0.0, double z = 0.0);
void normal3(const Gl::Vec3& n);

}  // namespace qv::GlDraw

/*
 * Sets the viewport, the rasteriser state and the current colour and normal in the current
 * context. The settings outlast a single draw, so later draws use them until they are replaced.
 */
#include "graphics/GlDraw.hpp"

#include "graphics/gl_entry.hpp"

namespace qv::GlDraw {

using gl_entry::gl;

namespace {
// These GL ES entry points take floats, so doubles lose precision here.
inline GLfloat f(double v) { return static_cast<GLfloat>(v); }
}  // namespace

void viewport(int x, int y, int width, int height) { gl.Viewport(x, y, width, height); }
void shade_model(Tag model) { gl.ShadeModel(translate(model)); }
void polygon_offset(double factor, double units) { gl.PolygonOffset(f(factor), f(units)); }
void point_size(double size) { gl.PointSize(f(size)); }
void line_width(double width) { gl.LineWidth(f(width)); }
void front_face(Tag mode) { gl.FrontFace(translate(mode)); }
void cull_face(Tag mode) { gl.CullFace(translate(mode)); }
void color(double r, double g, double b, double alpha) { gl.Color4f(f(r), f(g), f(b), f(alpha)); }
void normal(double x, double y, double z) { gl.Normal3f(f(x), f(y), f(z)); }
void normal3(const Gl::Vec3& n) { normal(n.x, n.y, n.z); }

}  // namespace qv::GlDraw

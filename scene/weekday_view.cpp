// The weekday frame: the textured icosahedron standing on a corner and spinning on a black ground.
#include <cmath>

#include "controller/Quorctlr.hpp"
#include "graphics/Gl.hpp"
#include "graphics/GlArray.hpp"
#include "graphics/GlClear.hpp"
#include "graphics/GlFramebuffer.hpp"
#include "graphics/GlMat.hpp"
#include "scene/Icosamodel.hpp"
#include "scene/models.hpp"

namespace qv {

namespace {
// pi / 1000: the spin axis circles once every 2000 frames.
constexpr double kAxisStep = 0.0031415926535897933;
// atan of the golden ratio, in degrees: stands the solid on corner 0.
constexpr double kUprightAngle = 58.282525588538995;
}  // namespace

void Quorctlr::draw_weekday_view() {
  const double n = static_cast<double>(ticks);
  perspective();
  GlMat::load_identity();
  GlMat::translate(0.0, 0.0, -3.0);
  GlMat::rotate(spin_angle(ticks), 0.2 * std::cos(n * kAxisStep), 1.0, 0.2 * std::sin(n * kAxisStep));
  GlMat::rotate(kUprightAngle, 1.0, 0.0, 0.0);
  ticks = ticks + 1;
  texbind(0);
  // A weekend frame before this one left texturing off.
  Gl::enable(Tag::texture_2d);
  lighting(0);
  GlClear::color(0.0, 0.0, 0.0, 1.0);
  GlClear::clear({Tag::color, Tag::depth});
  GlArray::enable(Tag::vertex);
  GlArray::enable(Tag::normal);
  GlArray::enable(Tag::texture_coord);
  GlArray::vertex(Tag::three, Icosamodel::vertices);
  GlArray::normal(Icosamodel::normals);
  GlArray::tex_coord(Tag::two, Icosamodel::tex_coords);
  GlArray::draw_elements(Tag::triangles, 60, Icosamodel::indices);
  GlArray::disable(Tag::vertex);
  GlArray::disable(Tag::normal);
  GlArray::disable(Tag::texture_coord);
  GlFramebuffer::bind_renderbuffer(Tag::renderbuffer, view_renderbuffer);
  present_buffer();
}

}  // namespace qv

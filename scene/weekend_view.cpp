// The weekend frame: the lit teapot turning in front of the emblem square.
#include "controller/Quorctlr.hpp"
#include "graphics/GlArray.hpp"
#include "graphics/GlClear.hpp"
#include "graphics/GlFramebuffer.hpp"
#include "graphics/GlMat.hpp"
#include "painting/emblem.hpp"
#include "scene/Teapotmodel.hpp"
#include "scene/models.hpp"

namespace qv {

void Quorctlr::draw_weekend_view() {
  constexpr Color bg = psi_background_color;
  GlClear::color(bg.r, bg.g, bg.b, bg.a);
  // The last frame's teapot must not leave its outline in the depth the square is tested against.
  GlClear::clear({Tag::color, Tag::depth});
  draw_background();
  perspective();
  // The modelview matrix is still the identity here, so the light is placed in eye space.
  lighting(1);
  // The teapot is never hidden by the square behind it.
  GlClear::clear({Tag::depth});
  GlMat::load_identity();
  GlMat::translate(0.0, -0.25, -1.1);
  GlMat::scale(2.5, 2.5, 2.5);
  GlMat::translate(0.0, 0.04, 0.0);
  GlMat::rotate(30.0, 1.0, 0.0, 0.0);
  GlMat::rotate(spin_angle(ticks), 0.0, 1.0, 0.0);
  ticks = ticks + 1;
  GlArray::enable(Tag::vertex);
  GlArray::enable(Tag::normal);
  GlArray::vertex(Tag::three, Teapotmodel::vertices);
  GlArray::normal(Teapotmodel::normals);
  drawelems(0);
  GlArray::disable(Tag::vertex);
  GlArray::disable(Tag::normal);
  GlFramebuffer::bind_renderbuffer(Tag::renderbuffer, view_renderbuffer);
  present_buffer();
}

}  // namespace qv

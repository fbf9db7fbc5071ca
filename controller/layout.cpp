// The view layout: a new render target, the shared GL state, both textures, and a first frame.
#include <cstdio>

#include "controller/Quorctlr.hpp"
#include "graphics/Gl.hpp"
#include "graphics/GlClear.hpp"
#include "graphics/GlDraw.hpp"
#include "graphics/GlMat.hpp"
#include "graphics/GlTex.hpp"

namespace qv {

void Quorctlr::viewLayoutSubviews_(const std::shared_ptr<LogicObject>&) {
  make_current();
  destroyFramebuffer();
  // The layout goes on with an incomplete framebuffer; its frames then show nothing.
  if (!createFramebuffer()) std::fputs("viewLayoutSubviews': the framebuffer is incomplete\n", stderr);
  // A new depth buffer holds undefined values, and a weekend frame tests its square against it.
  GlClear::clear({Tag::depth});
  Gl::enable(Tag::depth_test);
  Gl::enable(Tag::texture_2d);
  GlTex::env(Tag::mode, Tag::modulate);
  delete_texids();
  set_texids(GlTex::gen_textures(2));
  // The cached index named a texture that is gone: both uploads must bind the new names.
  curTexid = -1;
  for (int i = 0; i < 2; ++i) {
    texbind(i);
    GlTex::parameter(Tag::texture_2d, Tag::wrap_s, Tag::clamp_to_edge);
    GlTex::parameter(Tag::texture_2d, Tag::wrap_t, Tag::clamp_to_edge);
    GlTex::parameter(Tag::texture_2d, Tag::mag_filter, Tag::linear);
    GlTex::parameter(Tag::texture_2d, Tag::min_filter, Tag::linear);
    GlTex::image2d(pixmap(i), 0, Tag::rgba, false);
  }
  GlDraw::viewport(0, 0, backing_width, backing_height);
  Gl::enable(Tag::lighting);
  Gl::enable(Tag::light0);
  GlMat::mode(Tag::modelview);
  drawView_(null_wrappee());
}

}  // namespace qv

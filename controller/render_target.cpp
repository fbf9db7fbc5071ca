// The render target: the framebuffer whose colour storage is the view's layer, and the texture names.
#include <cstdio>

#include "controller/Quorctlr.hpp"
#include "graphics/GlFramebuffer.hpp"
#include "graphics/GlTex.hpp"
#include "platform/EAGLContext.hpp"
#include "platform/UiView.hpp"

namespace qv {

namespace Fb = GlFramebuffer;

// GL calls act on the current context, so a layout runs this before it touches the render target
// and a frame before it draws.
void Quorctlr::make_current() { EAGLContext::setCurrentContext_(glctx()); }

void Quorctlr::destroyFramebuffer() {
  // Issued for name 0 as well (the first layout): GL ignores it.
  Fb::delete_framebuffer(view_framebuffer);
  view_framebuffer = Fb::no_framebuffer;
  // The framebuffer is already gone here, so the renderbuffers are deleted unattached. Each name
  // goes back to 0, which makes a repeated destroy harmless.
  Fb::delete_renderbuffer(view_renderbuffer);
  view_renderbuffer = Fb::no_renderbuffer;
  Fb::delete_renderbuffer(view_depthbuffer);
  view_depthbuffer = Fb::no_renderbuffer;
}

bool Quorctlr::createFramebuffer() {
  view_framebuffer = Fb::gen_framebuffer();
  view_renderbuffer = Fb::gen_renderbuffer();
  // The storage and size calls below act on whichever renderbuffer is bound, and the attachments
  // on the bound framebuffer, so both binds come first.
  Fb::bind_framebuffer(Tag::framebuffer, view_framebuffer);
  Fb::bind_renderbuffer(Tag::renderbuffer, view_renderbuffer);
  // The layout goes on either way; a layer without storage leaves a 0 x 0 backing.
  if (!buffer_storage()) std::fputs("createFramebuffer: the layer gave the colour renderbuffer no storage\n", stderr);
  Fb::framebuffer_renderbuffer(Tag::framebuffer, Tag::color0, Tag::renderbuffer, view_renderbuffer);
  // Must be read before the depth buffer takes over the renderbuffer target. The depth storage
  // copies this size, since ES 1.1 attachments of different sizes leave the framebuffer
  // incomplete.
  backing_width = Fb::get_renderbuffer_parameter(Tag::renderbuffer, Tag::width);
  backing_height = Fb::get_renderbuffer_parameter(Tag::renderbuffer, Tag::height);
  view_depthbuffer = Fb::gen_renderbuffer();
  Fb::bind_renderbuffer(Tag::renderbuffer, view_depthbuffer);
  Fb::renderbuffer_storage(Tag::renderbuffer, Tag::depth_component16, backing_width, backing_height);
  Fb::framebuffer_renderbuffer(Tag::framebuffer, Tag::depth, Tag::renderbuffer, view_depthbuffer);
  return Fb::check_framebuffer_status(Tag::framebuffer) == Tag::complete;
}

bool Quorctlr::buffer_storage() {
  const std::shared_ptr<EAGLContext::Proxy>& context = glctx();
  const std::shared_ptr<CaLayer::Proxy> layer = delegator()->layer();
  return context->renderbufferStorage_fromDrawable_(Tag::renderbuffer, layer);
}

void Quorctlr::present_buffer() { glctx()->presentRenderbuffer_(Tag::renderbuffer); }

void Quorctlr::texbind(int n) {
  if (n == curTexid) return;
  GlTex::bind_texture(Tag::texture_2d, texid(n));
  // Set last, so a lookup or bind that throws leaves the cache on the earlier texture.
  curTexid = n;
}

// Leaves curTexid as it is: the caller sets it to -1 before the next texbind, or an equal index
// would skip the bind.
void Quorctlr::delete_texids() {
  if (!theTexids.empty()) GlTex::delete_textures(theTexids);
  theTexids.clear();
}

}  // namespace qv

// The render target: the framebuffer whose colour storage is the view's layer, and the texture names.
#include "controller/Quorctlr.hpp"
#include "graphics/GlTex.hpp"

namespace qv {

void Quorctlr::texbind(int n) {
  if (n == curTexid) return;
  GlTex::bind_texture(Tag::texture_2d, texid(n));
  curTexid = n;
}

void Quorctlr::delete_texids() {
  if (!theTexids.empty()) GlTex::delete_textures(theTexids);
  theTexids.clear();
}

}  // namespace qv

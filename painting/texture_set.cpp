#include "painting/texture_set.hpp"

#include "painting/caption.hpp"
#include "painting/emblem.hpp"
#include "painting/tiles.hpp"

namespace qv {

void paint_texture_set(const CgContext::Ctx& atlas, const CgContext::Ctx& emblem) {
  // y grows downward from the atlas's first row, and glyphs stay upright.
  CgContext::scaleCTM(atlas, 1.0, -1.0);
  CgContext::translateCTM(atlas, 0.0, -tile_size);
  CgContext::setTextMatrix(atlas, {1.0, 0.0, 0.0, -1.0, 0.0, 0.0});

  draw_triangle(atlas, 0.0);
  draw_triangle(atlas, tile_size);
  draw_caption(atlas, tile_size);
  select_texture(4, 1);
  draw_psi(emblem);
}

}  // namespace qv

// Paints the texture set exactly as launching does and writes both bitmaps as PNG files, so that
// they can be looked at: DIR/tiles.png (context 0, 512 x 256) and DIR/emblem.png (context 1).
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>

#include "bitmap_png.hpp"
#include "painting/CgContext.hpp"
#include "painting/texture_set.hpp"
#include "platform/shell/boundary.hpp"
#include "scene/Icosamodel.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 64;
  }
  const std::string dir = argv[1];
  int status = 0;
  qv::callback_boundary([&] {
    using namespace qv;
    Icosamodel::init();
    CgContext::Ctx ctx1 = CgContext::create(512, 512);
    CgContext::Ctx ctx0 = CgContext::create(512, 256);
    paint_texture_set(ctx0, ctx1);
    for (auto [name, ctx, h] : {std::tuple{"tiles.png", &ctx0, 256}, std::tuple{"emblem.png", &ctx1, 512}}) {
      std::string path = dir + "/" + name;
      if (!qvtools::write_bitmap_png(path, CgContext::getData(*ctx), 512, h)) {
        std::fprintf(stderr, "paint_textures: cannot write %s\n", path.c_str());
        status = 1;
      } else {
        std::printf("%s\n", path.c_str());
      }
    }
    CgContext::release(ctx0);
    CgContext::release(ctx1);
  });
  return status;
}

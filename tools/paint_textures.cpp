// Paints the texture set exactly as launching does and writes both bitmaps as PNG files, so that
// they can be looked at: DIR/tiles.png (context 0, 512 x 256) and DIR/emblem.png (context 1).
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

#include "graphics/errors.hpp"
#include "painting/CgContext.hpp"
#include "painting/texture_set.hpp"
#include "scene/Icosamodel.hpp"

namespace {

// Un-premultiplied RGBA, top row first, as the bitmap holds it.
bool write_png(const std::string& path, const qv::Raw::Buffer& pixels, int width, int height) {
  const auto* src = static_cast<const unsigned char*>(pixels.data());
  std::vector<unsigned char> rgba(std::size_t(width) * height * 4);
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    unsigned a = src[i + 3];
    for (int k = 0; k < 3; ++k) rgba[i + k] = a ? (unsigned char)((src[i + k] * 255u + a / 2) / a) : 0;
    rgba[i + 3] = (unsigned char)a;
  }
  std::string tmp = path + ".part";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    std::remove(tmp.c_str());
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) png_write_row(png, rgba.data() + std::size_t(y) * width * 4);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  if (std::fclose(f) != 0) return false;
  return std::rename(tmp.c_str(), path.c_str()) == 0;
}

}  // namespace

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
      if (!write_png(path, CgContext::getData(*ctx), 512, h)) {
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

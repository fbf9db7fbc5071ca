// Paints the application's icon, the psi emblem on its ground as the weekend texture has it, at
// each asked size, and writes DIR/quorvelle-<n>.png for each: the window's icon and the icon theme's.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bitmap_png.hpp"
#include "painting/CgContext.hpp"
#include "painting/emblem.hpp"
#include "platform/shell/boundary.hpp"

namespace {

constexpr int kMaxSide = 1024;
// The application paints the emblem into a context of this side.
constexpr double kEmblemSide = 512.0;

// A whole number of pixels in 1..kMaxSide, or 0.
int side_of(const char* text) {
  char* end = nullptr;
  errno = 0;
  const long n = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || n < 1 || n > kMaxSide) return 0;
  return static_cast<int>(n);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s DIR SIZE...\n", argv[0]);
    return 64;
  }
  const std::string dir = argv[1];
  std::vector<int> sides;
  for (int i = 2; i < argc; ++i) {
    const int n = side_of(argv[i]);
    if (n == 0) {
      std::fprintf(stderr, "paint_icons: a size is a whole number of pixels, 1 to %d, got '%s'\n", kMaxSide, argv[i]);
      return 64;
    }
    sides.push_back(n);
  }
  int status = 0;
  qv::callback_boundary([&] {
    for (const int n : sides) {
      qv::CgContext::Ctx ctx = qv::CgContext::create(n, n);
      // The emblem's own coordinates put the letter's top at small y, which the GL upload turns
      // upright; a picture file is read top row first, so it is turned here, and scaled to n.
      const double k = n / kEmblemSide;
      qv::CgContext::translateCTM(ctx, 0.0, n);
      qv::CgContext::scaleCTM(ctx, k, -k);
      qv::draw_psi(ctx);
      const std::string path = dir + "/quorvelle-" + std::to_string(n) + ".png";
      std::string error;
      if (!qvtools::write_bitmap_png(path, qv::CgContext::getData(ctx), n, n, &error)) {
        std::fprintf(stderr, "paint_icons: cannot write %s\n", error.c_str());
        status = 1;
      }
      qv::CgContext::release(ctx);
    }
  });
  return status;
}

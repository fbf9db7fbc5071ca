// The process's FreeType library, shared by the rasteriser, the stroker and the font faces.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>

#include "host/cg/internal.hpp"

namespace host::cg::detail {

FT_Library library() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) {
      std::printf("FreeType could not be initialised: nothing will be painted\n");
      std::fflush(stdout);
      l = nullptr;
    }
    return l;
  }();
  return lib;
}

}  // namespace host::cg::detail

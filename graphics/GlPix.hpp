// Pixel images: a format, a size and the raw buffer that holds the pixels, not copied.
#pragma once

#include "graphics/GlTag.hpp"
#include "graphics/Raw.hpp"

namespace qv::GlPix {

struct Image {
  Tag format;
  int width = 0;
  int height = 0;
  Raw::Buffer raw;
};

}  // namespace qv::GlPix

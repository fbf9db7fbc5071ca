// Pixel images: a format, a size and the raw buffer that holds the pixels, not copied.
#pragma once

#include <cstdint>

#include "graphics/GlTag.hpp"
#include "graphics/Raw.hpp"

namespace qv::GlPix {

struct Image {
  Tag format{};
  int width = 0;
  int height = 0;
  Raw::Buffer raw;
};

// The elements of an image are Gl::format_size(format) * width per row; GL reads rows padded to
// its unpack alignment of 4 bytes, all but the last, so 3-wide RGB ubyte rows take 12 bytes, not 9.
// RGBA rows of bytes, and rows of 4-byte elements, need no padding.

// An image over a new managed buffer of kind that holds every element GL reads for it (for
// bitmap: format_size(format) * width * height bits, rounded up to whole bytes).
Image create(Raw::Kind kind, Tag format, int width, int height);

// An image over raw itself, uncopied. raw must hold every element GL reads for the image (bits
// for a bitmap buffer), else Invalid_argument("GlPix.of_raw"); a larger buffer is fine.
Image of_raw(const Raw::Buffer& raw, Tag format, int width, int height);

// Whether the image's buffer holds every element GL reads for it, as create and of_raw ensure.
bool fits(const Image& image);

inline const Raw::Buffer& to_raw(const Image& image) { return image.raw; }
inline Tag format(const Image& image) { return image.format; }
inline int width(const Image& image) { return image.width; }
inline int height(const Image& image) { return image.height; }

// Element index of pixel (x, y): x * f + y * f * w, f the format's size and w the width
// (for a bitmap buffer, the row length in bytes).
struct RawPos {
  std::int64_t f;
  std::int64_t w;
  std::int64_t operator()(std::int64_t x, std::int64_t y) const noexcept { return x * f + y * f * w; }
};
RawPos raw_pos(const Image& image);

// glReadPixels of the rectangle into a new image of the given format and element kind, with
// GL_PACK_ALIGNMENT set to 1 first so that rows are packed.
Image read(int x, int y, int width, int height, Tag format, Raw::Kind kind);

// glPixelStorei(GL(name), value); name pack_alignment or unpack_alignment.
void store(Tag name, int value);

}  // namespace qv::GlPix

#include "graphics/GlPix.hpp"

#include "graphics/Gl.hpp"
#include "graphics/gl_entry.hpp"

namespace qv::GlPix {

using gl_entry::gl;

namespace {

// Sizes are products of two ints and a format size: wide enough that none wraps.
using wide = __int128;

// Elements of kind GL reads for the image. Rows are padded to GL's unpack alignment of 4 bytes,
// all but the last; a bitmap buffer is counted in bits, unpadded, as GL never reads one.
wide upload_elements(Raw::Kind kind, Tag format, int width, int height) {
  const wide row = wide(Gl::format_size(format)) * width;
  if (kind == Raw::Kind::bitmap || width <= 0 || height <= 0) return row * height;
  const wide size = Raw::sizeof_(kind);
  const wide row_bytes = row * size;
  const wide stride = (row_bytes + 3) / 4 * 4;
  return ((height - 1) * stride + row_bytes) / size;
}

// A length Raw::alloc can be asked for; beyond 64 bits no allocation could hold it.
std::int64_t length_for(wide n) {
  if (n > wide(INT64_MAX)) throw Out_of_memory();
  return static_cast<std::int64_t>(n);
}

wide available_elements(const Raw::Buffer& raw) {
  const wide n = Raw::length(raw);
  return raw.kind() == Raw::Kind::bitmap ? n * 8 : n;
}

}  // namespace

Image create(Raw::Kind kind, Tag format, int width, int height) {
  wide n = upload_elements(kind, format, width, height);
  if (kind == Raw::Kind::bitmap) n = (n - 1) / 8 + 1;
  return Image{format, width, height, Raw::alloc(kind, length_for(n))};
}

bool fits(const Image& image) {
  return upload_elements(image.raw.kind(), image.format, image.width, image.height) <= available_elements(image.raw);
}

Image of_raw(const Raw::Buffer& raw, Tag format, int width, int height) {
  Image image{format, width, height, raw};
  if (!fits(image)) throw Invalid_argument("GlPix.of_raw");
  return image;
}

RawPos raw_pos(const Image& image) {
  std::int64_t w = image.width;
  if (image.raw.kind() == Raw::Kind::bitmap) w = (w - 1) / 8 + 1;
  return RawPos{Gl::format_size(image.format), w};
}

Image read(int x, int y, int width, int height, Tag format, Raw::Kind kind) {
  // Packed rows: GL_PACK_ALIGNMENT is 1 for the read.
  const wide n = wide(Gl::format_size(format)) * width * height;
  Image image{format, width, height, Raw::alloc(kind, length_for(n))};
  // Both names are translated before the first call, so a bad one leaves the pack setting alone.
  const GLenum f = translate(format), type = gl_type(kind);
  gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
  gl.ReadPixels(x, y, width, height, f, type, image.raw.data());
  return image;
}

void store(Tag name, int value) { gl.PixelStorei(translate(name), value); }

}  // namespace qv::GlPix

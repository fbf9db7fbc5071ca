#include "graphics/GlPix.hpp"

#include "graphics/Gl.hpp"
#include "graphics/gl_entry.hpp"

namespace qv::GlPix {

using gl_entry::gl;

namespace {

std::int64_t pixel_elements(Tag format, int width, int height) {
  return static_cast<std::int64_t>(Gl::format_size(format)) * width * height;
}

}  // namespace

Image create(Raw::Kind kind, Tag format, int width, int height) {
  std::int64_t n = pixel_elements(format, width, height);
  if (kind == Raw::Kind::bitmap) n = (n - 1) / 8 + 1;
  return Image{format, width, height, Raw::alloc(kind, n)};
}

Image of_raw(const Raw::Buffer& raw, Tag format, int width, int height) {
  std::int64_t available = Raw::length(raw);
  if (raw.kind() == Raw::Kind::bitmap) available *= 8;
  if (pixel_elements(format, width, height) > available) throw Invalid_argument("GlPix.of_raw");
  return Image{format, width, height, raw};
}

RawPos raw_pos(const Image& image) {
  std::int64_t w = image.width;
  if (image.raw.kind() == Raw::Kind::bitmap) w = (w - 1) / 8 + 1;
  return RawPos{Gl::format_size(image.format), w};
}

Image read(int x, int y, int width, int height, Tag format, Raw::Kind kind) {
  Image image{format, width, height, Raw::alloc(kind, pixel_elements(format, width, height))};
  // Both names are translated before the first call, so a bad one leaves the pack setting alone.
  const GLenum f = translate(format), type = gl_type(kind);
  gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
  gl.ReadPixels(x, y, width, height, f, type, image.raw.data());
  return image;
}

void store(Tag name, int value) { gl.PixelStorei(translate(name), value); }

}  // namespace qv::GlPix

/*
 * Decodes a PNG file into a Frame with libpng's simplified API; a failure in the second step
 * leaves out already resized.
 */
#include "support/png.hpp"

#include <png.h>

#include <cstring>

namespace qvtest {

bool read_png(const std::string& path, host::Frame& out, std::string* why) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    if (why) *why = image.message;
    return false;
  }
  // Set before the resize, because PNG_IMAGE_SIZE depends on the format: 4 bytes per pixel here.
  image.format = PNG_FORMAT_RGBA;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.rgba.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr) == 0) {
    if (why) *why = image.message;
    return false;
  }
  return true;
}

}  // namespace qvtest

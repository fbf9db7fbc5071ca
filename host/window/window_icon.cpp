/*
 * Finds the icon's PNG relative to the running executable, then decodes it through libpng's
 * simplified API. The first step gives a path or an empty string; the second fills the caller's
 * Frame from a path. Both report failure without a reason.
 */
#include "host/window/window_icon.hpp"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <vector>

namespace host::display {

namespace {

bool is_file(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// An icon is a few kilobytes; anything larger than this is not one.
constexpr png_uint_32 kLargestIcon = 1024;

}  // namespace

std::string find_window_icon() {
  std::vector<char> exe(PATH_MAX + 1);
  // readlink adds no terminator, so the string below is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", exe.data(), exe.size() - 1);
  if (n <= 0) return {};
  std::string dir(exe.data(), static_cast<std::size_t>(n));
  // The slash stays: /opt/bin/app becomes /opt/bin/, ready for a relative path.
  dir.erase(dir.find_last_of('/') + 1);
  for (const char* rel : {"icons/quorvelle-64.png", "../share/icons/hicolor/64x64/apps/quorvelle.png"})
    if (is_file(dir + rel)) return dir + rel;
  return {};
}

bool read_window_icon(const std::string& path, Frame& icon) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // Checked before the resize, which bounds the buffer at 1024 x 1024 x 4 bytes, 4 MiB.
  if (image.width == 0 || image.height == 0 || image.width > kLargestIcon || image.height > kLargestIcon) {
    png_image_free(&image);
    return false;
  }
  image.format = PNG_FORMAT_RGBA;
  icon.width = static_cast<int>(image.width);
  icon.height = static_cast<int>(image.height);
  icon.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, icon.rgba.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  return true;
}

}  // namespace host::display

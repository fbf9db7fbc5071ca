#include "host/display/png_file.hpp"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <vector>

#include "host/base/printable.hpp"

namespace host::display {

namespace {

// Whether every pixel's alpha is 255.
bool is_opaque(const std::uint8_t* rgba, std::size_t pixels) noexcept {
  // The AND of all pixels has alpha 255 only when every alpha is; one pass of word loads.
  std::uint32_t all = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < pixels; ++i) {
    std::uint32_t word;
    std::memcpy(&word, rgba + i * 4, 4);
    all &= word;
  }
  std::uint8_t bytes[4];
  std::memcpy(bytes, &all, 4);
  return bytes[3] == 0xFF;
}

// One row of RGBA as RGB.
void pack_rgb(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels) noexcept {
  std::size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // Four pixels at a time in two words: R0 G0 B0 R1 G1 B1 R2 G2 | B2 R3 G3 B3.
    for (; i + 4 <= pixels; i += 4) {
      std::uint64_t a, b;
      std::memcpy(&a, src + i * 4, 8);
      std::memcpy(&b, src + i * 4 + 8, 8);
      const std::uint64_t lo = (a & 0xFFFFFFu) | ((a >> 8) & 0xFFFFFF000000u) | (b << 48);
      const auto hi = static_cast<std::uint32_t>(((b >> 16) & 0xFFu) | ((b >> 24) & 0xFFFFFF00u));
      std::memcpy(dst + i * 3, &lo, 8);
      std::memcpy(dst + i * 3 + 8, &hi, 4);
    }
  }
  for (; i < pixels; ++i) std::memcpy(dst + i * 3, src + i * 4, 3);
}

struct Failure {
  char message[128] = "";
};

extern "C" void on_png_error(png_structp png, png_const_charp message) {
  auto* f = static_cast<Failure*>(png_get_error_ptr(png));
  std::snprintf(f->message, sizeof f->message, "%s", message);
  png_longjmp(png, 1);
}
extern "C" void on_png_warning(png_structp /*png*/, png_const_charp /*message*/) {}

// The encoding itself, apart from any object with a destructor: libpng leaves it by longjmp.
bool encode(png_structp png, png_infop info, std::FILE* file, const Frame& frame, bool opaque, std::uint8_t* row_buf) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(frame.width), static_cast<png_uint_32>(frame.height), 8,
               opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  // Frames come 24 a second: speed over size (no filters, a fast zlib level).
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, 3);
  png_write_info(png, info);
  const auto w = static_cast<std::size_t>(frame.width);
  for (int y = 0; y < frame.height; ++y) {
    const std::uint8_t* row = frame.row(y);
    if (opaque) {
      pack_rgb(row, row_buf, w);
      row = row_buf;
    }
    png_write_row(png, row);
  }
  png_write_end(png, info);
  return true;
}

}  // namespace

bool write_png_stream(std::FILE* file, const Frame& frame, std::string* why) {
  const auto w = static_cast<std::size_t>(frame.width), h = static_cast<std::size_t>(frame.height);
  if (frame.width <= 0 || frame.height <= 0 || frame.rgba.size() < w * h * 4) {
    if (why) *why = "no pixels to write";
    return false;
  }
  const bool opaque = is_opaque(frame.rgba.data(), w * h);
  std::vector<std::uint8_t> row_buf(opaque ? w * 3 : 0);
  Failure failure;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, on_png_error, on_png_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  errno = 0;
  bool written = info && encode(png, info, file, frame, opaque, row_buf.data());
  // libpng says only "Write Error"; the system's reason is in errno.
  int err = errno;
  png_destroy_write_struct(&png, &info);
  if (written && std::fflush(file) != 0) {
    written = false;
    err = errno;
  }
  if (written && !std::ferror(file)) return true;
  if (why) *why = err != 0 ? std::strerror(err) : failure.message[0] ? failure.message : "cannot encode the frame";
  return false;
}

bool write_png_fd(int fd, const Frame& frame, std::string* why) {
  std::FILE* f = fdopen(fd, "wb");
  if (!f) {
    if (why) *why = std::strerror(errno);
    close(fd);
    return false;
  }
  // Fewer, larger writes than stdio's page-sized default.
  std::setvbuf(f, nullptr, _IOFBF, std::size_t(1) << 16);
  bool ok = write_png_stream(f, frame, why);
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    if (why) *why = std::strerror(errno);
  }
  return ok;
}

int write_png_file(const std::string& path, int create_flag, const Frame& frame, std::string* error) {
  auto fail = [&](int cause, const std::string& why) {
    if (error) *error = printable(path) + ": " + why;
    return cause;
  };
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | create_flag | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    const int cause = errno;
    return fail(cause, std::strerror(cause));
  }
  std::string why;
  if (write_png_fd(fd, frame, &why)) return 0;
  // Only a file this call made is ours to remove; a replaced one has lost its old bytes already.
  if (create_flag & O_EXCL) unlink(path.c_str());
  return fail(EIO, why);
}

bool write_png(const std::string& path, const Frame& frame, std::string* error) {
  return write_png_file(path, O_TRUNC, frame, error) == 0;
}

}  // namespace host::display

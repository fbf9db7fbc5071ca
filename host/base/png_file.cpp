#include "host/base/png_file.hpp"

#include <fcntl.h>
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "host/base/printable.hpp"
#include "host/base/safe_file.hpp"

namespace host {

namespace {

// Whether every pixel's alpha is 255.
bool is_opaque(const std::uint8_t* rgba, std::size_t pixels) noexcept {
  // The AND of all pixels has alpha 255 only when every alpha is: eight pixels a turn in four
  // independent words, which the compiler keeps in registers (a pixel a turn was a third of the
  // writer's own time).
  std::uint64_t all[4] = {~std::uint64_t(0), ~std::uint64_t(0), ~std::uint64_t(0), ~std::uint64_t(0)};
  std::size_t i = 0;
  for (; i + 8 <= pixels; i += 8) {
    for (int k = 0; k < 4; ++k) {
      std::uint64_t word;
      std::memcpy(&word, rgba + (i + 2 * static_cast<std::size_t>(k)) * 4, 8);
      all[k] &= word;
    }
  }
  std::uint64_t both = all[0] & all[1] & all[2] & all[3];
  for (; i < pixels; ++i) {
    std::uint32_t word;
    std::memcpy(&word, rgba + i * 4, 4);
    both &= word | (std::uint64_t(word) << 32);
  }
  std::uint8_t bytes[8];
  std::memcpy(bytes, &both, 8);
  return bytes[3] == 0xFF && bytes[7] == 0xFF;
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

void put_u32(std::uint8_t* p, std::uint32_t v) noexcept {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

constexpr std::size_t kChunkHead = 8, kChunkTail = 4;   // length and type; CRC
constexpr std::size_t kRowsIn = std::size_t(64) << 10;  // rows handed to the deflater at once
constexpr std::size_t kOut = std::size_t(256) << 10;    // one IDAT, written in one piece
// The signature, IHDR (13 bytes of data) and sRGB (1): what comes before the first IDAT.
constexpr std::size_t kHead = 8 + kChunkHead + 13 + kChunkTail + kChunkHead + 1 + kChunkTail;
constexpr std::size_t kIendSize = 12;
constexpr std::size_t kOutSize = kHead + kChunkHead + kOut + kChunkTail + kIendSize;

// A thread's deflater and buffers, made once: a frame allocates nothing.
struct Encoder {
  isal_zstream stream{};
  // Room for 4 K tokens: blocks that small fit their Huffman codes to the picture's parts, which
  // keeps the files near zlib's size at no cost in speed (measured on the application's frames).
  std::vector<std::uint8_t> level_buf =
      std::vector<std::uint8_t>(ISAL_DEF_LVL1_REQ + ISAL_DEF_LVL1_TOKEN_SIZE * 4 * IGZIP_K);
  // Left uninitialised: only the bytes a frame writes are ever touched, which keeps a small
  // frame's run from paying in memory for room a large one needs.
  std::unique_ptr<std::uint8_t[]> rows;
  std::size_t rows_size = 0;
  // What goes out next: the file's head before the first IDAT, then one IDAT chunk (its length
  // and type before the data, room for its CRC after, and for IEND after the last one).
  std::unique_ptr<std::uint8_t[]> out = std::make_unique_for_overwrite<std::uint8_t[]>(kOutSize);
};

Encoder& encoder() {
  thread_local std::unique_ptr<Encoder> e;
  if (!e) e = std::make_unique<Encoder>();
  return *e;
}

// Puts a whole chunk (length, type, data, CRC over type and data) at p; returns its size.
std::size_t put_chunk(std::uint8_t* p, std::uint32_t type, const std::uint8_t* data, std::size_t size) {
  put_u32(p, static_cast<std::uint32_t>(size));
  put_u32(p + 4, type);
  if (size) std::memcpy(p + kChunkHead, data, size);
  put_u32(p + kChunkHead + size, crc32_gzip_refl(0, p + 4, 4 + size));
  return kChunkHead + size + kChunkTail;
}

using Sink = std::function<bool(const std::uint8_t*, std::size_t)>;

// The PNG's bytes to the sink in pieces of at most about kOut; false when the sink refused one
// (its cause in errno) or the deflater failed (errno 0).
bool encode(const Frame& frame, bool opaque, const Sink& sink) {
  Encoder& e = encoder();
  const auto w = static_cast<std::size_t>(frame.width);
  const std::size_t row_bytes = 1 + w * (opaque ? 3 : 4);  // the filter byte (none), then the pixels
  if (const std::size_t need = std::max(kRowsIn, row_bytes); e.rows_size < need) {
    e.rows = std::make_unique_for_overwrite<std::uint8_t[]>(need);
    e.rows_size = need;
  }
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::memcpy(e.out.get(), kSignature, sizeof kSignature);
  std::uint8_t ihdr[13] = {};
  put_u32(ihdr, static_cast<std::uint32_t>(frame.width));
  put_u32(ihdr + 4, static_cast<std::uint32_t>(frame.height));
  ihdr[8] = 8;               // bits a sample
  ihdr[9] = opaque ? 2 : 6;  // RGB, or RGB with alpha
  std::size_t head = sizeof kSignature;
  head += put_chunk(e.out.get() + head, 0x49484452u, ihdr, sizeof ihdr);  // "IHDR"
  const std::uint8_t perceptual = 0;
  head += put_chunk(e.out.get() + head, 0x73524742u, &perceptual, 1);  // "sRGB"

  isal_zstream& s = e.stream;
  isal_deflate_init(&s);
  s.level = 1;
  s.level_buf = e.level_buf.data();
  s.level_buf_size = static_cast<std::uint32_t>(e.level_buf.size());
  s.gzip_flag = IGZIP_ZLIB;
  std::size_t idat = head;  // where the IDAT chunk being filled starts in out
  auto fresh_out = [&] {
    s.next_out = e.out.get() + idat + kChunkHead;
    s.avail_out = static_cast<std::uint32_t>(kOut);
  };
  // Closes the IDAT being filled (the last with IEND after it) and writes out all there is.
  auto flush = [&](bool last) {
    std::uint8_t* chunk = e.out.get() + idat;
    const std::size_t size = kOut - s.avail_out;
    put_u32(chunk, static_cast<std::uint32_t>(size));
    put_u32(chunk + 4, 0x49444154u);  // "IDAT"
    put_u32(chunk + kChunkHead + size, crc32_gzip_refl(0, chunk + 4, 4 + size));
    std::size_t end = idat + kChunkHead + size + kChunkTail;
    if (last) {
      static constexpr std::uint8_t kIend[kIendSize] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
      std::memcpy(e.out.get() + end, kIend, sizeof kIend);
      end += sizeof kIend;
    }
    const bool ok = sink(e.out.get(), end);
    idat = 0;
    fresh_out();
    return ok;
  };
  fresh_out();
  // Rows packed straight into the deflater's input, as many at a time as fill it.
  const std::size_t per_fill = e.rows_size / row_bytes;
  for (int y = 0; y < frame.height;) {
    std::uint8_t* p = e.rows.get();
    for (std::size_t n = 0; n < per_fill && y < frame.height; ++n, ++y, p += row_bytes) {
      p[0] = 0;
      if (opaque)
        pack_rgb(frame.row(y), p + 1, w);
      else
        std::memcpy(p + 1, frame.row(y), w * 4);
    }
    s.next_in = e.rows.get();
    s.avail_in = static_cast<std::uint32_t>(p - e.rows.get());
    s.end_of_stream = y == frame.height ? 1 : 0;
    for (;;) {
      errno = 0;
      if (isal_deflate(&s) != COMP_OK) return false;
      const bool ended = s.internal_state.state == ZSTATE_END;
      if (s.end_of_stream ? ended : s.avail_in == 0) break;
      if (s.avail_out == 0 && !flush(false)) return false;
    }
  }
  return flush(true);
}

bool has_pixels(const Frame& frame, std::string* why) {
  const auto w = static_cast<std::size_t>(frame.width), h = static_cast<std::size_t>(frame.height);
  if (frame.width > 0 && frame.height > 0 && frame.rgba.size() >= w * h * 4) return true;
  if (why) *why = "no pixels to write";
  return false;
}

bool write_png_with(const Frame& frame, const Sink& sink, std::string* why) {
  if (!has_pixels(frame, why)) return false;
  const bool opaque =
      is_opaque(frame.rgba.data(), static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height));
  errno = 0;
  if (encode(frame, opaque, sink)) return true;
  if (why) *why = errno != 0 ? std::strerror(errno) : "cannot encode the frame";
  return false;
}

}  // namespace

bool write_png_stream(std::FILE* file, const Frame& frame, std::string* why) {
  const Sink to_file = [file](const std::uint8_t* data, std::size_t size) {
    return std::fwrite(data, 1, size, file) == size;
  };
  if (!write_png_with(frame, to_file, why)) return false;
  if (std::fflush(file) == 0 && !std::ferror(file)) return true;
  if (why) *why = errno != 0 ? std::strerror(errno) : "cannot write the frame";
  return false;
}

bool write_png_fd(int fd, const Frame& frame, std::string* why) {
  const Sink to_fd = [fd](const std::uint8_t* data, std::size_t size) { return write_all(fd, data, size); };
  bool ok = write_png_with(frame, to_fd, why);
  if (close(fd) != 0 && ok && errno != EINTR) {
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

}  // namespace host

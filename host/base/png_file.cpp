#include "host/base/png_file.hpp"

#include <fcntl.h>
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "host/base/cpu.hpp"
#include "host/base/printable.hpp"
#include "host/base/safe_file.hpp"
#include "host/base/thread.hpp"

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

#ifdef QV_HAVE_AVX2_PATHS
// Eight pixels a turn, packed and their alphas ANDed in the same pass; returns whether all the
// pixels it took are opaque, and in *done how many it took.
[[gnu::target("avx2")]] bool pack_rgb_opaque_avx2(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels,
                                                  std::size_t* done) noexcept {
  // In each half, the four pixels' RGB to its first twelve bytes; then the halves side by side.
  const __m256i to_rgb = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
                                          0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  const __m256i together = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
  __m256i all = _mm256_set1_epi32(-1);
  std::size_t i = 0;
  for (; i + 8 <= pixels; i += 8) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i * 4));
    all = _mm256_and_si256(all, v);
    const __m256i rgb = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(v, to_rgb), together);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i * 3), _mm256_castsi256_si128(rgb));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i * 3 + 16), _mm256_extracti128_si256(rgb, 1));
  }
  *done = i;
  const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  return _mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(all, alpha), alpha)) == -1;
}
#endif

// One row of RGBA as RGB when every pixel of it is opaque; false (dst undefined) when one is not.
bool pack_rgb_if_opaque(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels) noexcept {
  std::size_t i = 0;
#ifdef QV_HAVE_AVX2_PATHS
  if (has_avx2() && !pack_rgb_opaque_avx2(src, dst, pixels, &i)) return false;
#endif
  if (!is_opaque(src + i * 4, pixels - i)) return false;
  pack_rgb(src + i * 4, dst + i * 3, pixels - i);
  return true;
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
// A frame this large is checked, packed and deflated in pieces of rows, side by side where the
// cores allow: in one piece a 1170 x 2532 frame takes longer to write than to draw.
constexpr std::size_t kPiecePixels = std::size_t(1) << 20;
constexpr std::size_t kMostPieces = 4;

// The rows [y0, y1) of a frame as a run of raw deflate blocks (ended by a sync flush, unless it is
// the last piece, so that the pieces join into one stream) and the adler32 of what they hold; with
// the deflater and buffers that make them, kept from frame to frame.
struct Piece {
  int y0 = 0, y1 = 0;
  bool opaque = true;
  bool ok = true;
  std::uint32_t adler = 1;
  isal_zstream stream{};
  // Room for 4 K tokens: blocks that small fit their Huffman codes to the picture's parts, which
  // keeps the files near zlib's size at no cost in speed (measured on the application's frames).
  std::vector<std::uint8_t> level_buf =
      std::vector<std::uint8_t>(ISAL_DEF_LVL1_REQ + ISAL_DEF_LVL1_TOKEN_SIZE * 4 * IGZIP_K);
  // Left uninitialised: only the bytes a frame writes are ever touched, which keeps a small
  // frame's run from paying in memory for room a large one needs.
  std::unique_ptr<std::uint8_t[]> rows, out;
  std::size_t rows_size = 0, out_size = 0;
  std::size_t used = 0;  // bytes of out that hold the piece
};

// A writing thread's pieces and the buffer a chunk is put together in, kept from frame to frame.
struct Encoder {
  Piece pieces[kMostPieces];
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

// The adler32 of two runs of bytes one after the other, from the adler32 of each and the second's
// length: the sums of the second count each of its bytes once more for every byte before it.
std::uint32_t adler32_joined(std::uint32_t first, std::uint32_t second, std::size_t second_length) {
  constexpr std::uint64_t kMod = 65521;
  const std::uint64_t n = second_length % kMod;
  const std::uint64_t a1 = first & 0xFFFFu, b1 = first >> 16, a2 = second & 0xFFFFu, b2 = second >> 16;
  const std::uint64_t a = (a1 + a2 + kMod - 1) % kMod;
  const std::uint64_t b = (b1 + b2 + n * a1 % kMod + kMod - n) % kMod;
  return static_cast<std::uint32_t>(a | (b << 16));
}

// Packs the piece's rows (filter byte none, then RGB or RGBA) into its deflater as they fit, and
// keeps what comes out in piece.out. As RGB, each row is checked as it is packed: at the first
// one with a pixel not opaque the piece stops, its opaque false, and tells the other pieces
// through *translucent, which stop too.
void deflate_piece(const Frame& frame, bool opaque, bool last, Piece& piece, std::atomic<bool>* translucent) noexcept
    try {
  const auto w = static_cast<std::size_t>(frame.width);
  const std::size_t row_bytes = 1 + w * (opaque ? 3 : 4);
  if (const std::size_t need = std::max(kRowsIn, row_bytes); piece.rows_size < need) {
    piece.rows = std::make_unique_for_overwrite<std::uint8_t[]>(need);
    piece.rows_size = need;
  }
  isal_zstream& s = piece.stream;
  isal_deflate_init(&s);
  s.level = 1;
  s.level_buf = piece.level_buf.data();
  s.level_buf_size = static_cast<std::uint32_t>(piece.level_buf.size());
  s.gzip_flag = IGZIP_DEFLATE;
  piece.used = 0;
  piece.adler = 1;
  piece.ok = true;
  piece.opaque = true;
  const std::size_t per_fill = piece.rows_size / row_bytes;
  for (int y = piece.y0; y < piece.y1;) {
    if (opaque && translucent->load(std::memory_order_relaxed)) {
      piece.opaque = false;
      return;
    }
    std::uint8_t* p = piece.rows.get();
    for (std::size_t n = 0; n < per_fill && y < piece.y1; ++n, ++y, p += row_bytes) {
      p[0] = 0;
      if (!opaque) {
        std::memcpy(p + 1, frame.row(y), w * 4);
      } else if (!pack_rgb_if_opaque(frame.row(y), p + 1, w)) {
        piece.opaque = false;
        translucent->store(true, std::memory_order_relaxed);
        return;
      }
    }
    const auto filled = static_cast<std::size_t>(p - piece.rows.get());
    piece.adler = isal_adler32(piece.adler, piece.rows.get(), filled);
    const bool final_fill = y == piece.y1;
    s.next_in = piece.rows.get();
    s.avail_in = static_cast<std::uint32_t>(filled);
    s.end_of_stream = last && final_fill ? 1 : 0;
    s.flush = !last && final_fill ? SYNC_FLUSH : NO_FLUSH;
    for (;;) {
      if (piece.out_size - piece.used < kRowsIn) {
        const std::size_t size = std::max(piece.out_size * 2, kOut);
        auto more = std::make_unique_for_overwrite<std::uint8_t[]>(size);
        if (piece.used) std::memcpy(more.get(), piece.out.get(), piece.used);
        piece.out = std::move(more);
        piece.out_size = size;
      }
      s.next_out = piece.out.get() + piece.used;
      s.avail_out = static_cast<std::uint32_t>(piece.out_size - piece.used);
      if (isal_deflate(&s) != COMP_OK) {
        piece.ok = false;
        return;
      }
      piece.used = static_cast<std::size_t>(s.next_out - piece.out.get());
      // All of this input taken; at the piece's end also all of it out (the stream ended, or
      // flushed with room to spare: a full output may hold back more).
      if (s.end_of_stream ? s.internal_state.state == ZSTATE_END : s.avail_in == 0 && (!final_fill || s.avail_out > 0))
        break;
    }
  }
} catch (const std::bad_alloc&) {
  piece.ok = false;
}

// Runs work(0) .. work(n - 1), up to `helpers` of them on threads of their own and the rest here;
// returns once all are done. A thread that cannot be had leaves its work to this one.
void side_by_side(std::size_t n, std::size_t helpers, const std::function<void(std::size_t)>& work) {
  std::thread threads[kMostPieces];
  std::size_t started = 0;
  for (std::size_t i = 1; i < n && started < helpers; ++i) {
    if (!start_thread(&threads[i], [&work, i] { work(i); })) break;
    ++started;
  }
  for (std::size_t i = 0; i < n; ++i)
    if (!threads[i].joinable()) work(i);
  for (std::thread& t : threads)
    if (t.joinable()) t.join();
}

using Sink = std::function<bool(const std::uint8_t*, std::size_t)>;

// The PNG's bytes to the sink in pieces of at most about kOut; false when the sink refused one
// (its cause in errno) or the deflater failed (errno 0).
bool encode(const Frame& frame, const Sink& sink) {
  Encoder& e = encoder();
  const auto w = static_cast<std::size_t>(frame.width), h = static_cast<std::size_t>(frame.height);
  const std::size_t n = std::clamp<std::size_t>(w * h / kPiecePixels, 1, std::min<std::size_t>(kMostPieces, h));
  // Beside the rasteriser and the other writers: a core of four for a piece of its own.
  const std::size_t helpers =
      n == 1 ? 0 : std::min<std::size_t>(n - 1, static_cast<std::size_t>(available_cores()) / 4);
  for (std::size_t i = 0; i < n; ++i) {
    e.pieces[i].y0 = static_cast<int>(h * i / n);
    e.pieces[i].y1 = static_cast<int>(h * (i + 1) / n);
  }
  // Most frames are opaque: packed as RGB at once, and again as RGBA only when a row is not.
  std::atomic<bool> translucent{false};
  side_by_side(n, helpers, [&](std::size_t i) { deflate_piece(frame, true, i + 1 == n, e.pieces[i], &translucent); });
  bool opaque = true;
  for (std::size_t i = 0; i < n; ++i) opaque = opaque && e.pieces[i].opaque;
  if (!opaque)
    side_by_side(n, helpers, [&](std::size_t i) { deflate_piece(frame, false, i + 1 == n, e.pieces[i], nullptr); });
  std::uint32_t adler = 1;
  for (std::size_t i = 0; i < n; ++i) {
    const Piece& p = e.pieces[i];
    if (!p.ok) {
      errno = 0;
      return false;
    }
    const std::size_t length = static_cast<std::size_t>(p.y1 - p.y0) * (1 + w * (opaque ? 3 : 4));
    adler = i == 0 ? p.adler : adler32_joined(adler, p.adler, length);
  }

  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::memcpy(e.out.get(), kSignature, sizeof kSignature);
  std::uint8_t ihdr[13] = {};
  put_u32(ihdr, static_cast<std::uint32_t>(frame.width));
  put_u32(ihdr + 4, static_cast<std::uint32_t>(frame.height));
  ihdr[8] = 8;               // bits a sample
  ihdr[9] = opaque ? 2 : 6;  // RGB, or RGB with alpha
  std::size_t used = sizeof kSignature;
  used += put_chunk(e.out.get() + used, 0x49484452u, ihdr, sizeof ihdr);  // "IHDR"
  const std::uint8_t perceptual = 0;
  used += put_chunk(e.out.get() + used, 0x73524742u, &perceptual, 1);  // "sRGB"

  // The zlib stream: its header (deflate with a 32 KiB window, the fastest level), the pieces,
  // the adler32; cut into IDAT chunks of at most kOut bytes.
  std::uint8_t zlib_head[2] = {0x78, 0x01}, zlib_tail[4];
  put_u32(zlib_tail, adler);
  std::size_t idat = used;  // where the IDAT chunk being filled starts in out
  std::size_t filled = 0;   // its data so far
  auto close_chunk = [&](bool last) {
    std::uint8_t* chunk = e.out.get() + idat;
    put_u32(chunk, static_cast<std::uint32_t>(filled));
    put_u32(chunk + 4, 0x49444154u);  // "IDAT"
    put_u32(chunk + kChunkHead + filled, crc32_gzip_refl(0, chunk + 4, 4 + filled));
    std::size_t end = idat + kChunkHead + filled + kChunkTail;
    if (last) {
      static constexpr std::uint8_t kIend[kIendSize] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
      std::memcpy(e.out.get() + end, kIend, sizeof kIend);
      end += sizeof kIend;
    }
    const bool ok = sink(e.out.get(), end);
    idat = 0;
    filled = 0;
    return ok;
  };
  auto put = [&](const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
      if (filled == kOut && !close_chunk(false)) return false;
      const std::size_t take = std::min(size, kOut - filled);
      std::memcpy(e.out.get() + idat + kChunkHead + filled, data, take);
      filled += take;
      data += take;
      size -= take;
    }
    return true;
  };
  if (!put(zlib_head, sizeof zlib_head)) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (!put(e.pieces[i].out.get(), e.pieces[i].used)) return false;
  return put(zlib_tail, sizeof zlib_tail) && close_chunk(true);
}

bool has_pixels(const Frame& frame, std::string* why) {
  const auto w = static_cast<std::size_t>(frame.width), h = static_cast<std::size_t>(frame.height);
  if (frame.width > 0 && frame.height > 0 && frame.rgba.size() >= w * h * 4) return true;
  if (why) *why = "no pixels to write";
  return false;
}

bool write_png_with(const Frame& frame, const Sink& sink, std::string* why) {
  if (!has_pixels(frame, why)) return false;
  errno = 0;
  if (encode(frame, sink)) return true;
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

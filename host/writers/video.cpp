#include "host/writers/video.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <tuple>

#include "host/base/cpu.hpp"
#include "host/base/exit_cleanup.hpp"
#include "host/base/printable.hpp"
#include "host/writers/output_lock.hpp"

namespace host::display {

namespace {

constexpr char kFrameTag[] = "FRAME\n";
constexpr std::size_t kFrameTagSize = sizeof kFrameTag - 1;
// Writes around the page cache go in whole blocks of this size, from offsets and addresses that
// are multiples of it: what direct I/O asks of common disks (one that asks more says EINVAL).
constexpr std::size_t kBlock = 4096;

// The first block boundary in a job's buffer, which has room for a block before the frame.
std::uint8_t* block_start(std::vector<std::uint8_t>& out) noexcept {
  const auto at = reinterpret_cast<std::uintptr_t>(out.data());
  return out.data() + ((kBlock - at % kBlock) % kBlock);
}

// Full-range BT.601 in 15-bit fixed point (the coefficients fit SSE2's 16-bit multiplies):
// Y = 0.299 R + 0.587 G + 0.114 B, Cb = 128 - 0.168736 R - 0.331264 G + 0.5 B,
// Cr = 128 + 0.5 R - 0.418688 G - 0.081312 B. Each row of coefficients adds up exactly.
constexpr int kYR = 9798, kYG = 19235, kYB = 3735;
constexpr int kCbR = -5529, kCbG = -10855, kCbB = 16384;
constexpr int kCrR = 16384, kCrG = -13720, kCrB = -2664;

inline std::uint8_t luma(const std::uint8_t* p) noexcept {
  return static_cast<std::uint8_t>((kYR * p[0] + kYG * p[1] + kYB * p[2] + (1 << 14)) >> 15);
}
// From the sums of four pixels' channels: two more bits to shift away.
inline std::uint8_t chroma(int r4, int g4, int b4, int kr, int kg, int kb) noexcept {
  const int v = ((kr * r4 + kg * g4 + kb * b4 + (1 << 16)) >> 17) + 128;
  return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
}

#ifdef __SSE2__
// Eight pixels of two rows: sixteen Y, four Cb, four Cr, with the same arithmetic as above.
inline void yuv420_block(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* ya, std::uint8_t* yb,
                         std::uint8_t* cb, std::uint8_t* cr) noexcept {
  const __m128i low = _mm_set1_epi32(0x00FF00FF);
  // Per pixel, 16-bit lanes (R, B) and (G, A).
  auto rb = [&](__m128i p) { return _mm_and_si128(p, low); };
  auto ga = [&](__m128i p) { return _mm_and_si128(_mm_srli_epi16(p, 8), low); };
  const __m128i y_rb = _mm_set1_epi32((kYB << 16) | (kYR & 0xFFFF)), y_ga = _mm_set1_epi32(kYG & 0xFFFF);
  const __m128i y_round = _mm_set1_epi32(1 << 14);
  auto luma8 = [&](__m128i p0, __m128i p1, std::uint8_t* out) {
    auto four = [&](__m128i p) {
      const __m128i v = _mm_add_epi32(_mm_madd_epi16(rb(p), y_rb), _mm_madd_epi16(ga(p), y_ga));
      return _mm_srai_epi32(_mm_add_epi32(v, y_round), 15);
    };
    const __m128i y16 = _mm_packs_epi32(four(p0), four(p1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(y16, y16));
  };
  const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
  const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 16));
  const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
  const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 16));
  luma8(a0, a1, ya);
  luma8(b0, b1, yb);
  // Sums of the 2 x 2 blocks: the two rows, then each pixel with its right neighbour; the sums
  // sit in the low half of each 64-bit lane.
  auto sums = [](__m128i v) { return _mm_add_epi16(v, _mm_srli_epi64(v, 32)); };
  const __m128i rb4_0 = sums(_mm_add_epi16(rb(a0), rb(b0))), rb4_1 = sums(_mm_add_epi16(rb(a1), rb(b1)));
  const __m128i ga4_0 = sums(_mm_add_epi16(ga(a0), ga(b0))), ga4_1 = sums(_mm_add_epi16(ga(a1), ga(b1)));
  const __m128i c_round = _mm_set1_epi32(1 << 16), c_mid = _mm_set1_epi32(128);
  auto chroma4 = [&](int kr, int kg, int kb, std::uint8_t* out) {
    const __m128i k_rb = _mm_set_epi32(0, (kb << 16) | (kr & 0xFFFF), 0, (kb << 16) | (kr & 0xFFFF));
    const __m128i k_ga = _mm_set_epi32(0, kg & 0xFFFF, 0, kg & 0xFFFF);
    auto two = [&](__m128i rb4, __m128i ga4) {
      const __m128i v = _mm_add_epi32(_mm_madd_epi16(rb4, k_rb), _mm_madd_epi16(ga4, k_ga));
      const __m128i c = _mm_add_epi32(_mm_srai_epi32(_mm_add_epi32(v, c_round), 17), c_mid);
      return _mm_shuffle_epi32(c, _MM_SHUFFLE(3, 1, 2, 0));  // lanes 0 and 2 to the bottom
    };
    const __m128i c32 = _mm_unpacklo_epi64(two(rb4_0, ga4_0), two(rb4_1, ga4_1));
    const __m128i c16 = _mm_packs_epi32(c32, c32);
    const int four = _mm_cvtsi128_si32(_mm_packus_epi16(c16, c16));
    std::memcpy(out, &four, 4);
  };
  chroma4(kCbR, kCbG, kCbB, cb);
  chroma4(kCrR, kCrG, kCrB, cr);
}
#endif

#ifdef QV_HAVE_AVX2_PATHS
// The same arithmetic on sixteen pixels of two rows, for processors that have AVX2 (the build
// targets the baseline x86-64); the 128-bit halves are put back in order after each pack.
[[gnu::target("avx2")]] inline __m256i rb_x8(__m256i p) noexcept {
  return _mm256_and_si256(p, _mm256_set1_epi32(0x00FF00FF));
}
[[gnu::target("avx2")]] inline __m256i ga_x8(__m256i p) noexcept {
  return _mm256_and_si256(_mm256_srli_epi16(p, 8), _mm256_set1_epi32(0x00FF00FF));
}
[[gnu::target("avx2")]] inline __m256i luma_x8(__m256i p) noexcept {
  const __m256i v = _mm256_add_epi32(_mm256_madd_epi16(rb_x8(p), _mm256_set1_epi32((kYB << 16) | (kYR & 0xFFFF))),
                                     _mm256_madd_epi16(ga_x8(p), _mm256_set1_epi32(kYG & 0xFFFF)));
  return _mm256_srai_epi32(_mm256_add_epi32(v, _mm256_set1_epi32(1 << 14)), 15);
}
[[gnu::target("avx2")]] inline void luma_x16(__m256i p0, __m256i p1, std::uint8_t* out) noexcept {
  const __m256i y16 = _mm256_permute4x64_epi64(_mm256_packs_epi32(luma_x8(p0), luma_x8(p1)), _MM_SHUFFLE(3, 1, 2, 0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                   _mm_packus_epi16(_mm256_castsi256_si128(y16), _mm256_extracti128_si256(y16, 1)));
}
// Four 2 x 2 sums in the low halves of the 64-bit lanes to their chroma, in the low 32 bits.
[[gnu::target("avx2")]] inline __m256i chroma_x4(__m256i rb4, __m256i ga4, int kr, int kg, int kb) noexcept {
  const __m256i v = _mm256_add_epi32(_mm256_madd_epi16(rb4, _mm256_set1_epi64x((kb << 16) | (kr & 0xFFFF))),
                                     _mm256_madd_epi16(ga4, _mm256_set1_epi64x(kg & 0xFFFF)));
  const __m256i c =
      _mm256_add_epi32(_mm256_srai_epi32(_mm256_add_epi32(v, _mm256_set1_epi32(1 << 16)), 17), _mm256_set1_epi32(128));
  return _mm256_shuffle_epi32(c, _MM_SHUFFLE(3, 1, 2, 0));
}
[[gnu::target("avx2")]] inline void chroma_x8(__m256i rb4_0, __m256i ga4_0, __m256i rb4_1, __m256i ga4_1, int kr,
                                              int kg, int kb, std::uint8_t* out) noexcept {
  const __m256i c32 = _mm256_permute4x64_epi64(
      _mm256_unpacklo_epi64(chroma_x4(rb4_0, ga4_0, kr, kg, kb), chroma_x4(rb4_1, ga4_1, kr, kg, kb)),
      _MM_SHUFFLE(3, 1, 2, 0));
  const __m128i c16 = _mm_packs_epi32(_mm256_castsi256_si128(c32), _mm256_extracti128_si256(c32, 1));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(c16, c16));
}
[[gnu::target("avx2")]] inline __m256i sums_x8(__m256i v) noexcept {
  return _mm256_add_epi16(v, _mm256_srli_epi64(v, 32));
}

// The row pair's first pixels, sixteen at a time; returns how many pairs of columns it did.
[[gnu::target("avx2")]] std::size_t yuv420_rows_avx2(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* ya,
                                                     std::uint8_t* yb, std::uint8_t* cb, std::uint8_t* cr,
                                                     std::size_t width) noexcept {
  std::size_t i = 0;
  for (; 2 * i + 16 <= width; i += 8) {
    const __m256i a0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + 8 * i));
    const __m256i a1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + 8 * i + 32));
    const __m256i b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 8 * i));
    const __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 8 * i + 32));
    luma_x16(a0, a1, ya + 2 * i);
    luma_x16(b0, b1, yb + 2 * i);
    const __m256i rb4_0 = sums_x8(_mm256_add_epi16(rb_x8(a0), rb_x8(b0)));
    const __m256i rb4_1 = sums_x8(_mm256_add_epi16(rb_x8(a1), rb_x8(b1)));
    const __m256i ga4_0 = sums_x8(_mm256_add_epi16(ga_x8(a0), ga_x8(b0)));
    const __m256i ga4_1 = sums_x8(_mm256_add_epi16(ga_x8(a1), ga_x8(b1)));
    chroma_x8(rb4_0, ga4_0, rb4_1, ga4_1, kCbR, kCbG, kCbB, cb + i);
    chroma_x8(rb4_0, ga4_0, rb4_1, ga4_1, kCrR, kCrG, kCrB, cr + i);
  }
  return i;
}

#endif

// The frame scaled (nearest pixel) to fit inside width x height, centred on black: a window
// resized during the run cannot change the stream's size.
void fit(const Frame& src, int width, int height, Frame& dst) {
  dst.width = width;
  dst.height = height;
  dst.bottom_up = false;
  dst.rgba.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
  for (std::size_t i = 3; i < dst.rgba.size(); i += 4) dst.rgba[i] = 255;
  if (src.width <= 0 || src.height <= 0) return;
  // The largest size of the frame's shape that fits, in integers.
  const std::int64_t sw = src.width, sh = src.height, dw = width, dh = height;
  std::int64_t w = dw, h = dh;
  if (sw * dh <= dw * sh)
    w = std::clamp<std::int64_t>((sw * dh + sh / 2) / sh, 1, dw);
  else
    h = std::clamp<std::int64_t>((sh * dw + sw / 2) / sw, 1, dh);
  const std::int64_t x0 = (dw - w) / 2, y0 = (dh - h) / 2;
  for (std::int64_t y = 0; y < h; ++y) {
    const std::int64_t sy = (2 * y + 1) * sh / (2 * h);  // the source row under this row's centre
    for (std::int64_t x = 0; x < w; ++x) {
      const std::int64_t sx = (2 * x + 1) * sw / (2 * w);
      std::memcpy(&dst.rgba[static_cast<std::size_t>(((y0 + y) * dw + x0 + x) * 4)],
                  src.row(static_cast<int>(sy)) + sx * 4, 4);
    }
  }
}

}  // namespace

std::size_t yuv420_size(int width, int height) noexcept {
  const auto w = static_cast<std::size_t>(padded_side(width)), h = static_cast<std::size_t>(padded_side(height));
  return w * h + 2 * (w / 2) * (h / 2);
}

void rgba_to_yuv420(const Frame& frame, std::uint8_t* out) noexcept {
  const int width = frame.width, height = frame.height;
  const auto w = static_cast<std::size_t>(width);
  const std::size_t pw = static_cast<std::size_t>(padded_side(width)),
                    ph = static_cast<std::size_t>(padded_side(height));
  std::uint8_t* const y_plane = out;
  std::uint8_t* const cb_plane = out + pw * ph;
  std::uint8_t* const cr_plane = cb_plane + (pw / 2) * (ph / 2);
  for (std::size_t cy = 0; cy < ph / 2; ++cy) {
    // An odd height's last pair of rows is its last row twice.
    const int row = static_cast<int>(2 * cy);
    const std::uint8_t* a = frame.row(row);
    const std::uint8_t* b = frame.row(std::min(row + 1, height - 1));
    std::uint8_t* ya = y_plane + (2 * cy) * pw;
    std::uint8_t* yb = ya + pw;
    std::uint8_t* cb = cb_plane + cy * (pw / 2);
    std::uint8_t* cr = cr_plane + cy * (pw / 2);
    std::size_t i = 0;
#ifdef QV_HAVE_AVX2_PATHS
    if (has_avx2()) i = yuv420_rows_avx2(a, b, ya, yb, cb, cr, w);
#endif
#ifdef __SSE2__
    for (; 2 * i + 8 <= w; i += 4) yuv420_block(a + 8 * i, b + 8 * i, ya + 2 * i, yb + 2 * i, cb + i, cr + i);
#endif
    for (; i < w / 2; ++i) {
      const std::uint8_t* p = a + 8 * i;
      const std::uint8_t* q = b + 8 * i;
      ya[2 * i] = luma(p);
      ya[2 * i + 1] = luma(p + 4);
      yb[2 * i] = luma(q);
      yb[2 * i + 1] = luma(q + 4);
      const int r4 = p[0] + p[4] + q[0] + q[4], g4 = p[1] + p[5] + q[1] + q[5], b4 = p[2] + p[6] + q[2] + q[6];
      cb[i] = chroma(r4, g4, b4, kCbR, kCbG, kCbB);
      cr[i] = chroma(r4, g4, b4, kCrR, kCrG, kCrB);
    }
    if (w & 1) {  // the last column, twice
      const std::uint8_t* p = a + (w - 1) * 4;
      const std::uint8_t* q = b + (w - 1) * 4;
      ya[w - 1] = ya[w] = luma(p);
      yb[w - 1] = yb[w] = luma(q);
      const int r4 = 2 * (p[0] + q[0]), g4 = 2 * (p[1] + q[1]), b4 = 2 * (p[2] + q[2]);
      cb[w / 2] = chroma(r4, g4, b4, kCbR, kCbG, kCbB);
      cr[w / 2] = chroma(r4, g4, b4, kCrR, kCrG, kCrB);
    }
  }
}

std::string y4m_header(int width, int height) {
  char line[96];
  std::snprintf(line, sizeof line, "YUV4MPEG2 W%d H%d F%d:1 Ip A1:1 C420jpeg XCOLORRANGE=FULL\n", padded_side(width),
                padded_side(height), kVideoFramesPerSecond);
  return line;
}

VideoPresenter::VideoPresenter(std::string path, std::optional<FramePool::Size> size)
    : PooledPresenter(size), path_(std::move(path)) {
  std::tie(folder_, base_) = split_path(path_);
}

VideoPresenter::~VideoPresenter() {
  end_pool();  // the workers end before the stream closes
  // A file that did not take its name is not kept; one that did stays named as kept until the end.
  if (!temp_.empty()) exit_cleanup::remove_output(output_);
  exit_cleanup::clear_stream_file(output_);
  fd_.reset();
  remove_temp_file(dir_fd_.get(), &temp_);
  unlock_name(dir_fd_.get(), base_, lock_);
}

std::string VideoPresenter::name() const { return path_ == "-" ? "standard output" : printable(path_); }

std::string VideoPresenter::temp_path() const { return temp_.empty() ? std::string() : folder_ + "/" + temp_; }

bool VideoPresenter::check(bool overwrite) {
  checked_ = true;
  if (path_ != "-") return check_path(overwrite);
  if (isatty(STDOUT_FILENO)) {
    error_ = "standard output is a terminal; send the video into a pipe (| ffmpeg -i - ...) or name a file";
    return false;
  }
  return true;
}

bool VideoPresenter::check_path(bool overwrite) {
  const std::string shown = printable(path_);
  auto fail = [&](const std::string& why) {
    error_ = shown + ": " + why;
    return false;
  };
  if (base_.empty() || base_ == "." || base_ == "..") return fail(std::strerror(EISDIR));
  struct stat st {};
  const bool exists = lstat(path_.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return fail(std::strerror(errno));
  if (exists && S_ISLNK(st.st_mode)) {
    // A symbolic link (/dev/stdout is one): followed, but nothing is made or cut through it.
    if (stat(path_.c_str(), &st) != 0)
      return fail(errno == ENOENT ? "a symbolic link to nothing; it is not followed to make a file"
                                  : std::strerror(errno));
    if (S_ISREG(st.st_mode))
      return fail("a symbolic link to a regular file, which is not written through; name the file itself");
  }
  if (exists && S_ISDIR(st.st_mode)) return fail(std::strerror(EISDIR));
  direct_ = exists && !S_ISREG(st.st_mode);
  existed_ = exists && S_ISREG(st.st_mode);
  if (existed_ && !overwrite) return fail("the file exists already; add --overwrite to replace it");
  dir_fd_.reset(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir_fd_) return fail(std::strerror(errno));
  if (!direct_) {
    // A file's name: locked beside it, as the file itself is replaced at the end.
    lock_ = lock_name(dir_fd_.get(), base_, shown, &error_);
    return static_cast<bool>(lock_);
  }
  return true;
}

bool VideoPresenter::open() {
  if (!checked_ && !check(true)) return false;
  if (path_ != "-") return open_path();
  std::fflush(stdout);
  fd_.reset(fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3));
  if (!fd_) {
    error_ = std::string("standard output: ") + std::strerror(errno);
    return false;
  }
  // The lines the program writes to standard output go to standard error from now on.
  dup2(STDERR_FILENO, STDOUT_FILENO);
  widen_pipe();
  output_ = exit_cleanup::add_output(name().c_str());
  return true;
}

void VideoPresenter::widen_pipe() {
  // A pipe holds 64 KiB by default: a frame would take a dozen turns of writer and reader. The
  // largest buffer the system allows unprivileged programs; where it cannot be had, the default.
  struct stat st {};
  if (fstat(fd_.get(), &st) == 0 && S_ISFIFO(st.st_mode)) fcntl(fd_.get(), F_SETPIPE_SZ, 1 << 20);
}

bool VideoPresenter::open_path() {
  if (direct_ && !open_directly()) return false;
  // The name's lock proves that no live run writes them: what killed runs left goes.
  const std::string own_stem = "." + base_;  // ".NAME.Ab3dEf.part": this video's temporary files
  if (!direct_) remove_dead_temp_files(dir_fd_.get(), [&](const std::string& stem) { return stem == own_stem; });
  regular_ = !direct_;  // made at the first frame: a run that cannot draw one leaves nothing
  output_ = exit_cleanup::add_output(name().c_str());
  return true;
}

// A FIFO (a player reading it) or a device. A FIFO blocks here until its reader comes, as writing
// to one does; two runs on one FIFO would interleave their frames, so it is locked too.
bool VideoPresenter::open_directly() {
  const std::string shown = printable(path_);
  fd_.reset(::open(path_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
  struct stat st {};
  if (!fd_ || fstat(fd_.get(), &st) != 0) {
    error_ = shown + ": " + std::strerror(errno);
    fd_.reset();
    return false;
  }
  if (S_ISREG(st.st_mode)) {
    // Something put a file there since the check: it is not written in place.
    error_ = shown + ": became a regular file during the start; run again";
    fd_.reset();
    return false;
  }
  if (S_ISFIFO(st.st_mode) && !lock_output(fd_.get(), shown, &error_)) {
    fd_.reset();
    return false;
  }
  widen_pipe();
  return true;
}

bool VideoPresenter::keep_file(bool run_succeeded) {
  if (temp_.empty()) return true;
  uncached_.reset();
  fd_.reset();
  const bool keep = run_succeeded || (!existed_ && whole_bytes_ > 0);
  if (!keep) {
    exit_cleanup::remove_output(output_);
    remove_temp_file(dir_fd_.get(), &temp_);
    return true;
  }
  // Without --overwrite nothing had the name at the start: nothing that has it now is replaced.
  const unsigned flags = existed_ ? 0 : RENAME_NOREPLACE;
  if (renameat2(dir_fd_.get(), temp_.c_str(), dir_fd_.get(), base_.c_str(), flags) != 0) {
    error_ = "cannot give the video its name " + printable(path_) + ": " + std::strerror(errno);
    exit_cleanup::remove_output(output_);
    remove_temp_file(dir_fd_.get(), &temp_);
    return false;
  }
  exit_cleanup::clear_stream_file(output_);
  forget_temp_file(dir_fd_.get(), temp_);
  temp_.clear();
  return true;
}

bool VideoPresenter::begin(const Frame& first) {
  width_ = first.width;
  height_ = first.height;
  header_ = y4m_header(width_, height_);
  frame_bytes_ = kFrameTagSize + yuv420_size(width_, height_);
  // The header is the start of the first frame's block.
  last_block_.assign(header_.begin(), header_.end());
  if (!regular_ || fd_) return true;
  fd_ = make_temp_file(dir_fd_.get(), "." + base_, &temp_);
  if (!fd_) {
    error_ = "cannot make the video's temporary file beside " + printable(path_) + ": " + std::strerror(errno);
    return false;
  }
  open_uncached();
  // A run that has to end at once gives this file its whole frames and its name, as keep_file does.
  exit_cleanup::set_stream_file(output_, dir_fd_.get(), temp_.c_str(), base_.c_str(), existed_);
  forget_temp_file(dir_fd_.get(), temp_);  // no longer a partial file to remove
  return true;
}

FramePool::Size VideoPresenter::pool_size(const Frame& first) const {
  // A job converts the lent frame itself and keeps only the frame's planes for the write.
  return budgeted(2 * kBlock + kFrameTagSize + yuv420_size(first.width, first.height));
}

// A video file is written once and read later, if at all: kept in the page cache, a minute at
// 1170x2532 (6 GB) would fill it, and every page the kernel hands out new it clears first. So
// the whole blocks go straight to the disk, through a descriptor of the same file opened again
// (by the process's own link to it, never by name) with O_DIRECT.
void VideoPresenter::open_uncached() {
  const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
  uncached_.reset(::open(self.c_str(), O_WRONLY | O_DIRECT | O_CLOEXEC));
}

std::uint64_t VideoPresenter::frame_offset(std::uint64_t index) const noexcept {
  return header_.size() + index * frame_bytes_;
}

bool VideoPresenter::work(FramePool::Job& job, std::string* /*why*/) {
  const Frame* src = job.frame;
  thread_local Frame fitted;
  if (src->width != width_ || src->height != height_) {
    fit(*src, width_, height_, fitted);
    src = &fitted;
  }
  job.out.resize(2 * kBlock + frame_bytes_);
  std::uint8_t* at = block_start(job.out) + frame_offset(job.index) % kBlock;
  std::memcpy(at, kFrameTag, kFrameTagSize);
  rgba_to_yuv420(*src, at + kFrameTagSize);
  return true;
}

std::string VideoPresenter::failure(std::uint64_t /*index*/, const std::string& cause) const {
  return (path_ == "-" ? std::string("cannot write the video to standard output")
                       : "cannot write the video: " + printable(path_)) +
         ": " + cause;
}

bool VideoPresenter::commit(FramePool::Job& job, std::string* why) {
  // The process is ending at once: the stream stays at its last whole frame.
  if (!exit_cleanup::begin_write(output_)) {
    *why = failure(job.index, std::strerror(ECANCELED));
    return false;
  }
  // The frame, behind the bytes of its first block that went before it (the header, or the last
  // frame's end), from that block's start on.
  std::uint8_t* block = block_start(job.out);
  const std::uint64_t at = frame_offset(job.index), block_at = at / kBlock * kBlock;
  const auto lead_bytes = static_cast<std::size_t>(at - block_at);
  std::memcpy(block, last_block_.data(), lead_bytes);
  const std::size_t size = lead_bytes + frame_bytes_;
  const auto block_offset = static_cast<off_t>(block_at);
  std::size_t uncached = 0;
  bool written = true;
  if (uncached_) {
    uncached = size / kBlock * kBlock;
    if (!write_all(uncached_.get(), block, uncached, block_offset)) {
      uncached = 0;
      // The file system takes no direct write of this shape: through the page cache from now on.
      if (errno == EINVAL)
        uncached_.reset();
      else
        written = false;
    }
  }
  // The rest through the page cache, from the first byte the file lacks (the block's start while
  // the header is not written), so that the file holds every whole frame at all times; the next
  // frame's direct write takes that block over.
  const std::size_t from = std::max(uncached, static_cast<std::size_t>(whole_bytes_ - block_at));
  written = written &&
            write_all(fd_.get(), block + from, size - from, regular_ ? block_offset + static_cast<off_t>(from) : -1);
  const int err = errno;
  if (written) {
    whole_bytes_ = at + frame_bytes_;
    last_block_.assign(block + size / kBlock * kBlock, block + size);
  }
  exit_cleanup::end_write(output_, whole_bytes_, written);
  if (written) return true;
  errno = err;
  *why = failure(job.index, std::strerror(errno));
  // A file keeps its whole frames only, as a reader of it expects.
  if (regular_ && ftruncate(fd_.get(), static_cast<off_t>(whole_bytes_)) != 0)
    *why += std::string(" (its last frame stays cut short: ") + std::strerror(errno) + ")";
  return false;
}

}  // namespace host::display

// The video stream of a run: every presented frame as YUV4MPEG2 (the raw format that ffmpeg,
// mpv, x264 and others read without options) to a file, a pipe or standard output. The colour
// conversion and the writes run on worker threads, the frames written in the order they came.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/base/safe_file.hpp"
#include "host/writers/frame_pool.hpp"
#include "host/writers/pooled_presenter.hpp"

namespace host::display {

// The rate the stream plays at: the application's frame timer, 1/24 s.
constexpr int kVideoFramesPerSecond = 24;

// The stream's sides: 4:2:0 needs even ones, so an odd side grows by one.
constexpr int padded_side(int side) noexcept { return side + (side & 1); }
// Bytes of one frame's planes (Y, then Cb and Cr at half the sides) at that frame size.
std::size_t yuv420_size(int width, int height) noexcept;

// The frame (rows in either order) to full-range BT.601 YCbCr 4:2:0: each chroma sample from the
// mean of its 2 x 2 pixels (centred, as C420jpeg says). An odd side is padded by repeating the
// last column or row. out holds yuv420_size(width, height) bytes: Y, then Cb, then Cr.
void rgba_to_yuv420(const Frame& frame, std::uint8_t* out) noexcept;

// "YUV4MPEG2 W.. H.. F24:1 Ip A1:1 C420jpeg XCOLORRANGE=FULL\n" for frames of that (unpadded) size.
std::string y4m_header(int width, int height);

class VideoPresenter : public PooledPresenter {
public:
  // path "-": standard output.
  explicit VideoPresenter(std::string path, std::optional<FramePool::Size> size = std::nullopt);
  ~VideoPresenter() override;

  // What can be known before anything is made: "-" must not be a terminal; an existing regular
  // file is refused unless overwrite is set; a symbolic link is followed only to a pipe, a socket
  // or a device (as /dev/stdout is), never to a regular file, which someone may have planted it
  // for. A file's name is locked for the run (one run at a time writes it). False with error().
  bool check(bool overwrite);
  // Opens the stream. A file is written under a temporary name beside it (created exclusively,
  // never through a link) and takes the name by keep_file at the end, so that a run that fails
  // leaves an earlier file as it was; a FIFO or a device is written directly. "-" keeps standard
  // output for the stream and points descriptor 1 at standard error, so that no other line lands
  // in it. Without check() first, as check(true). False with error() when it cannot be had.
  bool open();
  // At the end of the run, once finish() has returned: the file takes its name (after a failed
  // run only when there was no file of that name, and with whole frames in it); otherwise the
  // temporary file goes. False with error() when the rename fails.
  bool keep_file(bool run_succeeded);
  // The temporary file being written, or empty: for a stop that cannot wait for the end.
  std::string temp_path() const;
  // "standard output", or the path (printable).
  std::string name() const;

private:
  bool begin(const Frame& first) override;
  FramePool::Size pool_size(const Frame& first) const override;
  bool work(FramePool::Job& job, std::string* why) override;
  bool commit(FramePool::Job& job, std::string* why) override;
  void discard(FramePool::Job& /*job*/) noexcept override {}
  std::string failure(std::uint64_t index, const std::string& cause) const override;
  // Converting takes a fraction of the drawing's time: straight from the lent frame, no copy.
  bool works_on_lent() const override { return true; }
  bool check_path(bool overwrite);
  bool open_path();
  bool open_directly();
  void widen_pipe();
  void open_uncached();
  // Where the frame of that index starts in the file; within its block, where its bytes start in
  // its job's buffer, behind the bytes of that block which went before it.
  std::uint64_t frame_offset(std::uint64_t index) const noexcept;

  std::string path_;
  std::string folder_, base_;  // the path's folder and last name
  UniqueFd dir_fd_;            // the folder, for the temporary file and the lock file
  UniqueFd lock_;              // the name's lock, for the whole run
  std::string temp_;           // the temporary file's name in the folder, until keep_file
  bool checked_ = false;       // check() was called (open() calls it, overwriting, when not)
  bool existed_ = false;       // a regular file had the name before the run
  bool direct_ = false;        // a FIFO or a device: written in place
  UniqueFd fd_;
  bool regular_ = false;  // a file of our own, cut back to its last whole frame after a failed write
  std::uint64_t whole_bytes_ = 0;
  // The file once more, written around the page cache in whole blocks; none where its file
  // system does not let it.
  UniqueFd uncached_;
  std::vector<std::uint8_t> last_block_;  // the file's bytes in its last, partly written block
  std::string header_;                    // the stream's header, from the first frame
  std::size_t frame_bytes_ = 0;           // a frame's tag and planes
  int width_ = 0, height_ = 0;            // the stream's frame size, from the first frame
  int output_ = -1;                       // its entry among what a forced end keeps
};

}  // namespace host::display

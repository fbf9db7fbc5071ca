// The video stream of a run: every presented frame as YUV4MPEG2 (the raw format that ffmpeg,
// mpv, x264 and others read without options) to a file, a pipe or standard output. The colour
// conversion and the writes run on worker threads, the frames written in the order they came.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/base/safe_file.hpp"
#include "host/display/frame_pool.hpp"
#include "host/display/pooled_presenter.hpp"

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

  // Opens the stream. A new file is made with O_CREAT | O_EXCL | O_NOFOLLOW and an existing
  // regular file replaced; a symbolic link is followed only to a pipe, a socket or a device (as
  // /dev/stdout is), never to a regular file, which someone may have planted it for. "-" keeps
  // standard output for the stream and points descriptor 1 at standard error, so that no other
  // line lands in it; a terminal is refused. False with error() when it cannot be had.
  bool open();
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
  bool open_path();
  void widen_pipe();

  std::string path_;
  UniqueFd fd_;
  bool regular_ = false;  // a file of our own, cut back to its last whole frame after a failed write
  std::uint64_t whole_bytes_ = 0;
  int width_ = 0, height_ = 0;  // the stream's frame size, from the first frame
};

}  // namespace host::display

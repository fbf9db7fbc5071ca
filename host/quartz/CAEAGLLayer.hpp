// The GL drawable: a layer whose pixel size is its size in points times its contents scale, and
// which keeps the last frame presented into it.
#pragma once

#include <cstdint>

#include "host/base/frame.hpp"
#include "host/quartz/CALayer.hpp"
#include "host/runtime/runtime.hpp"

namespace host {

class CAEAGLLayer : public CALayer {
public:
  explicit CAEAGLLayer(Class* cls) : CALayer(cls) {}

  // The drawable's size in pixels: the bounds' size times the contents scale, rounded.
  int pixel_width() const noexcept;
  int pixel_height() const noexcept;

  // The last frame presented into the layer (empty before the first, and once a presenter reads
  // frames into its own), top row first.
  const Frame& last_frame() const noexcept {
    if (frame_.bottom_up) turn_over();
    return frame_;
  }
  std::uint64_t presented_count() const noexcept { return presented_; }
  // For the context that presents: the frame to fill, marked once it holds GL's rows (bottom
  // first), then the count to advance. The rows are turned top first when the frame is first
  // looked at, so that frames nobody looks at cost no second pass.
  Frame& frame_storage() noexcept { return frame_; }
  void frame_read_bottom_up() noexcept { frame_.bottom_up = true; }
  void frame_presented() noexcept { ++presented_; }
  // Gives the frame's memory back, once frames are read elsewhere: last_frame() is then empty.
  void drop_frame() noexcept { frame_ = Frame{}; }

private:
  void turn_over() const noexcept;
  mutable Frame frame_;
  std::uint64_t presented_ = 0;
};

Class* CAEAGLLayer_class();

}  // namespace host

// Layers: CALayer with its geometry, opacity and opaque flag; CAEAGLLayer as the GL drawable,
// whose pixel size is its size in points times its contents scale and which keeps the last frame
// presented into it.
#pragma once

#include <cstdint>

#include "host/cg/geometry.hpp"
#include "host/display/frame.hpp"
#include "host/runtime/runtime.hpp"

namespace host {

class CALayer : public Object {
public:
  explicit CALayer(Class* cls) : Object(cls) {}

  const cg::Rect& bounds() const noexcept { return bounds_; }
  void setBounds(const cg::Rect& r) noexcept { bounds_ = r; }
  double contentsScale() const noexcept { return contents_scale_; }
  void setContentsScale(double s) noexcept { contents_scale_ = s; }
  bool isOpaque() const noexcept { return opaque_; }
  void setOpaque(bool opaque) noexcept { opaque_ = opaque; }
  float opacity() const noexcept { return opacity_; }
  void setOpacity(float a) noexcept { opacity_ = a < 0 ? 0 : a > 1 ? 1 : a; }
  bool needsDisplay() const noexcept { return needs_display_; }
  void setNeedsDisplay() noexcept { needs_display_ = true; }
  void displayIfNeeded() noexcept { needs_display_ = false; }

private:
  cg::Rect bounds_;
  double contents_scale_ = 1.0;
  bool opaque_ = false;
  float opacity_ = 1.0f;
  bool needs_display_ = false;
};

class CAEAGLLayer : public CALayer {
public:
  explicit CAEAGLLayer(Class* cls) : CALayer(cls) {}

  // The drawable's size in pixels: the bounds' size times the contents scale, rounded.
  int pixelWidth() const noexcept;
  int pixelHeight() const noexcept;

  // The last frame presented into the layer (empty before the first), top row first.
  const Frame& lastFrame() const noexcept {
    if (bottom_up_) turnOver();
    return frame_;
  }
  std::uint64_t presentedCount() const noexcept { return presented_; }
  // For the context that presents: the frame to fill, marked once it holds GL's rows (bottom
  // first), then the count to advance. The rows are turned top first when the frame is first
  // looked at, so that frames nobody looks at cost no second pass.
  Frame& frameStorage() noexcept { return frame_; }
  void frameReadBottomUp() noexcept { bottom_up_ = true; }
  void framePresented() noexcept { ++presented_; }

private:
  void turnOver() const noexcept;
  mutable Frame frame_;
  mutable bool bottom_up_ = false;
  std::uint64_t presented_ = 0;
};

Class* CALayer_class();
Class* CAEAGLLayer_class();

}  // namespace host

// Layers: CALayer with its geometry and opaque flag. The GL drawable, CAEAGLLayer, is
// in CAEAGLLayer.hpp.
#pragma once

#include "host/cg/geometry.hpp"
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
  bool needsDisplay() const noexcept { return needs_display_; }
  void setNeedsDisplay() noexcept { needs_display_ = true; }

private:
  cg::Rect bounds_;
  double contents_scale_ = 1.0;
  bool opaque_ = false;
  bool needs_display_ = false;
};

Class* CALayer_class();

}  // namespace host

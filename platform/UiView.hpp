// Proxy of a view: its frame, its layer, and a redraw request.
#pragma once

#include <memory>

#include "graphics/values.hpp"
#include "platform/CaLayer.hpp"
#include "platform/wrap.hpp"

namespace qv::UiView {

class Proxy : public Wrapper {
public:
  using Wrapper::Wrapper;
  void setNeedsDisplay() const;
  // (x, y, width, height) in points.
  Rect frame() const;
  // A new recorded proxy on every call.
  std::shared_ptr<CaLayer::Proxy> layer() const;
};

// Publishes "UIView.wrap".
void init();

}  // namespace qv::UiView

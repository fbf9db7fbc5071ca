// The one file of the view proxy that talks to the platform.
#include "platform/UiView_native.hpp"

#include "host/uikit/UIView.hpp"
#include "platform/conversions.hpp"
#include "platform/native_objects.hpp"

namespace qv {

void UIView_setNeedsDisplay(RawRef view) {
  if (auto* v = native::receiver<host::UIView>(view, "setNeedsDisplay")) v->setNeedsDisplay();
}

Rect UIView_frame(RawRef view) {
  auto* v = native::receiver<host::UIView>(view, "frame");
  return v ? Val_rect(v->frame()) : Rect{};
}

std::shared_ptr<CaLayer::Proxy> UIView_layer(RawRef view) {
  auto* v = native::receiver<host::UIView>(view, "layer");
  return native::wrap_as<CaLayer::Proxy>("CALayer.wrap", v ? v->layer() : nullptr);
}

}  // namespace qv

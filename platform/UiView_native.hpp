// Native stubs of the view proxy.
#pragma once

#include <memory>

#include "graphics/values.hpp"
#include "platform/CaLayer.hpp"
#include "platform/wrap.hpp"

namespace qv {

void UIView_setNeedsDisplay(RawRef view);
Rect UIView_frame(RawRef view);
std::shared_ptr<CaLayer::Proxy> UIView_layer(RawRef view);

}  // namespace qv

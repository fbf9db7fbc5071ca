// Native stubs of the layer proxy.
#pragma once

#include "platform/wrap.hpp"

namespace qv {

void CALayer_setOpaque_(RawRef layer, bool opaque);
bool CALayer_isOpaque(RawRef layer);

}  // namespace qv

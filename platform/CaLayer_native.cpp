// The one file of the layer proxy that talks to the platform.
#include "platform/CaLayer_native.hpp"

#include "host/quartz/CALayer.hpp"
#include "platform/native_objects.hpp"
#include "platform/native_values.hpp"

namespace qv {

void CALayer_setOpaque_(RawRef layer, bool opaque) {
  if (auto* l = native::receiver<host::CALayer>(layer, "setOpaque:")) l->setOpaque(Bool_val(opaque));
}

bool CALayer_isOpaque(RawRef layer) {
  auto* l = native::receiver<host::CALayer>(layer, "isOpaque");
  return l && Val_bool(l->isOpaque() ? YES : NO);
}

}  // namespace qv

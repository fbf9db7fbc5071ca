#include "host/quartz/CALayer.hpp"

#include <cmath>

#include "host/runtime/encoding.hpp"

namespace host {

int CAEAGLLayer::pixelWidth() const noexcept {
  return static_cast<int>(std::lround(double(bounds().size.width) * contentsScale()));
}

int CAEAGLLayer::pixelHeight() const noexcept {
  return static_cast<int>(std::lround(double(bounds().size.height) * contentsScale()));
}

Class* CALayer_class() {
  static Class* cls = [] {
    Class* c = Class::define("CALayer", NSObject_class(), [](Class* k) -> Object* { return new CALayer(k); });
    c->addMethod(
        sel_registerName("setNeedsDisplay"),
        [](id self, SEL, id) -> id {
          static_cast<CALayer*>(self)->setNeedsDisplay();
          return nullptr;
        },
        type_encoding<void(id, SEL)>());
    return c;
  }();
  return cls;
}

Class* CAEAGLLayer_class() {
  static Class* cls =
      Class::define("CAEAGLLayer", CALayer_class(), [](Class* k) -> Object* { return new CAEAGLLayer(k); });
  return cls;
}

}  // namespace host

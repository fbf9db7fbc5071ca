/*
 * Registers the layer class with the runtime on the first call, so that alloc makes a C++ CALayer
 * and a setNeedsDisplay message reaches the method of that name.
 */
#include "host/quartz/CALayer.hpp"

#include "host/runtime/encoding.hpp"

namespace host {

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

}  // namespace host

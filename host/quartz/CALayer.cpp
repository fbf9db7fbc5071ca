#include "host/quartz/CALayer.hpp"

#include <algorithm>
#include <cmath>

#include "host/runtime/encoding.hpp"

namespace host {

int CAEAGLLayer::pixelWidth() const noexcept {
  return static_cast<int>(std::lround(double(bounds().size.width) * contentsScale()));
}

int CAEAGLLayer::pixelHeight() const noexcept {
  return static_cast<int>(std::lround(double(bounds().size.height) * contentsScale()));
}

void CAEAGLLayer::turnOver() const noexcept {
  bottom_up_ = false;
  const int w = frame_.width, h = frame_.height;
  const std::size_t row = static_cast<std::size_t>(w) * 4;
  if (frame_.rgba.size() < row * static_cast<std::size_t>(h)) return;
  // Rows swapped two pixels at a time: one pass over the frame, vectorised at -O2 already.
  for (int y = 0; y < h / 2; ++y) {
    std::uint8_t* top = frame_.rgba.data() + static_cast<std::size_t>(y) * row;
    std::uint8_t* bottom = frame_.rgba.data() + static_cast<std::size_t>(h - 1 - y) * row;
    const std::size_t pairs = static_cast<std::size_t>(w) / 2;
    std::swap_ranges(reinterpret_cast<std::uint64_t*>(top), reinterpret_cast<std::uint64_t*>(top) + pairs,
                     reinterpret_cast<std::uint64_t*>(bottom));
    if (w % 2) std::swap_ranges(top + row - 4, top + row, bottom + row - 4);
  }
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

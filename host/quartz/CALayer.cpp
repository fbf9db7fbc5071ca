#include "host/quartz/CALayer.hpp"

#include <cmath>
#include <cstring>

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
  // Rows swapped 64 bytes at a time through a buffer in registers: one pass over the frame, fast
  // at -O2 already, and with no word access that a row's 4-byte alignment would not allow.
  for (int y = 0; y < h / 2; ++y) {
    std::uint8_t* top = frame_.rgba.data() + static_cast<std::size_t>(y) * row;
    std::uint8_t* bottom = frame_.rgba.data() + static_cast<std::size_t>(h - 1 - y) * row;
    auto swap = [&](std::size_t x, std::size_t n) {
      std::uint8_t held[64];
      std::memcpy(held, top + x, n);
      std::memcpy(top + x, bottom + x, n);
      std::memcpy(bottom + x, held, n);
    };
    std::size_t x = 0;
    for (; x + 64 <= row; x += 64) swap(x, 64);
    if (x < row) swap(x, row - x);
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

#include "host/quartz/CAEAGLLayer.hpp"

#include <cmath>
#include <cstring>

namespace host {

int CAEAGLLayer::pixel_width() const noexcept {
  return static_cast<int>(std::lround(double(bounds().size.width) * contentsScale()));
}

int CAEAGLLayer::pixel_height() const noexcept {
  return static_cast<int>(std::lround(double(bounds().size.height) * contentsScale()));
}

void CAEAGLLayer::turn_over() const noexcept {
  frame_.bottom_up = false;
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

Class* CAEAGLLayer_class() {
  static Class* cls =
      Class::define("CAEAGLLayer", CALayer_class(), [](Class* k) -> Object* { return new CAEAGLLayer(k); });
  return cls;
}

}  // namespace host

// Bitmap contexts for the painting tests: released at the end of each test, pixels by position.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "painting/CgContext.hpp"
#include "painting/caption.hpp"
#include "painting/emblem.hpp"
#include "painting/tiles.hpp"

namespace qvtest {

using Rgba = std::array<int, 4>;

class Bitmap {
public:
  Bitmap(int width, int height, std::uint8_t fill = 0)
      : ctx(qv::CgContext::create(width, height)), width(width), height(height) {
    if (width && height) std::memset(bytes(), fill, std::size_t(width) * height * 4);
  }
  ~Bitmap() { qv::CgContext::release(ctx); }
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;

  std::uint8_t* bytes() const { return static_cast<std::uint8_t*>(ctx.data.data()); }
  // Memory order: row 0 is the first row in memory (the top device row).
  Rgba at(int x, int row) const {
    const std::uint8_t* p = bytes() + (std::size_t(row) * width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
  }
  std::size_t size() const { return std::size_t(width) * height * 4; }
  bool same_as(const Bitmap& o) const { return size() == o.size() && std::memcmp(bytes(), o.bytes(), size()) == 0; }

  qv::CgContext::Ctx ctx;
  int width, height;
};

// Opaque colours as the bitmap stores them.
inline Rgba bytes_of(const qv::Color& c) {
  auto b = [](double v) { return int(v * 255.0 + 0.5); };
  return {b(c.r), b(c.g), b(c.b), b(c.a)};
}

// Context 0 as launching prepares it: y grows downward from the first memory row.
inline void flip(const qv::CgContext::Ctx& c) {
  qv::CgContext::scaleCTM(c, 1.0, -1.0);
  qv::CgContext::translateCTM(c, 0.0, -256.0);
  qv::CgContext::setTextMatrix(c, {1.0, 0.0, 0.0, -1.0, 0.0, 0.0});
}

}  // namespace qvtest

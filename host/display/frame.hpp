// A presented frame: RGBA bytes, not premultiplied by the host, top row first.
#pragma once

#include <cstdint>
#include <vector>

namespace host {

struct Frame {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // width x height x 4

  // The pixel at column x, row y (row 0 at the top), as 0xRRGGBBAA.
  std::uint32_t pixel(int x, int y) const {
    const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                   static_cast<std::size_t>(x)) * 4];
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
  }
};

}  // namespace host

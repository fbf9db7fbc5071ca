// A presented frame: RGBA bytes, not premultiplied by the host, top row first.
#pragma once

#include <cstdint>
#include <vector>

namespace host {

struct Frame {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // width x height x 4
  // The rows as GL read them, bottom row first: only in a frame handed to a presenter that does
  // not want them top first (Presenter::wants_pixels), which then reads them through row().
  bool bottom_up = false;

  // Row y of the picture (row 0 at the top), whichever order the rows are kept in.
  const std::uint8_t* row(int y) const {
    const auto r = static_cast<std::size_t>(bottom_up ? height - 1 - y : y);
    return &rgba[r * static_cast<std::size_t>(width) * 4];
  }
  // The pixel at column x, row y (row 0 at the top), as 0xRRGGBBAA.
  std::uint32_t pixel(int x, int y) const {
    const std::uint8_t* p = row(y) + static_cast<std::size_t>(x) * 4;
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
  }
};

}  // namespace host

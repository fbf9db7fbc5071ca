// Writing a painted bitmap as a PNG file, for the tools that show what the painting made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "graphics/Raw.hpp"
#include "host/base/frame.hpp"
#include "host/base/png_file.hpp"
#include "host/base/presenter.hpp"

namespace qvtools {

// The bitmap holds premultiplied RGBA, top row first; the file gets it un-premultiplied.
inline bool write_bitmap_png(const std::string& path, const qv::Raw::Buffer& pixels, int width, int height,
                             std::string* error = nullptr) {
  const auto* src = static_cast<const std::uint8_t*>(pixels.data());
  host::Frame frame;
  frame.width = width;
  frame.height = height;
  frame.rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  for (std::size_t i = 0; i < frame.rgba.size(); i += 4) {
    const unsigned a = src[i + 3];
    for (std::size_t k = 0; k < 3; ++k)
      frame.rgba[i + k] = a ? static_cast<std::uint8_t>((src[i + k] * 255u + a / 2) / a) : std::uint8_t{0};
    frame.rgba[i + 3] = static_cast<std::uint8_t>(a);
  }
  return host::write_png(path, frame, error);
}

}  // namespace qvtools

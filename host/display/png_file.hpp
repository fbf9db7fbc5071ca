// PNG encoding of a frame into an open stream: the one encoder behind the PNG files, the serial
// writer and the parallel one alike, so that both give the same bytes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "host/display/frame.hpp"

namespace host::display {

// Whether every pixel's alpha is 255.
bool is_opaque(const std::uint8_t* rgba, std::size_t pixels) noexcept;

// Writes the frame as PNG to the stream and flushes it; its rows in either order (Frame::row).
// An opaque frame is written as RGB, which encodes faster and decodes to the same pixels. False
// with *why set to the cause (from errno when the system refused a write).
bool write_png_stream(std::FILE* file, const Frame& frame, std::string* why);

// The same through a descriptor, which it takes and closes: the frame files, a single PNG file
// and the screenshots all write this way. False with *why set to the cause.
bool write_png_fd(int fd, const Frame& frame, std::string* why);

}  // namespace host::display

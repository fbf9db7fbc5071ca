// PNG encoding of a frame into an open stream: the one encoder behind the PNG files, the serial
// writer and the parallel one alike, so that both give the same bytes.
#pragma once

#include <cstdio>
#include <string>

#include "host/base/frame.hpp"

namespace host {

// Writes the frame as PNG to the stream and flushes it; its rows in either order (Frame::row).
// An opaque frame is written as RGB, which encodes faster and decodes to the same pixels. False
// with *why set to the cause (from errno when the system refused a write).
bool write_png_stream(std::FILE* file, const Frame& frame, std::string* why);

// The same through a descriptor, which it takes and closes: the frame files, a single PNG file
// and the screenshots all write this way. False with *why set to the cause.
bool write_png_fd(int fd, const Frame& frame, std::string* why);

// The same into the file at path, opened never through a symbolic link and with create_flag:
// O_TRUNC replaces a file there, O_EXCL makes only a new one, which a failed write then removes.
// 0 when written; else the errno of opening it, or EIO when the write failed, with *error set
// ("PATH: cause").
int write_png_file(const std::string& path, int create_flag, const Frame& frame, std::string* error);

// Writes one RGBA frame, top row first, as a PNG file, replacing a file of that name but never
// writing through a symbolic link; false with *error set ("PATH: cause") on failure.
bool write_png(const std::string& path, const Frame& frame, std::string* error);

}  // namespace host

// Reading PNG files back in the tests; they are written with the host's own writer
// (host::write_png).
#pragma once

#include <string>

#include "host/base/frame.hpp"

namespace qvtest {

// Decodes the whole file as RGBA, top row first; false (with the reason in *why) when it is not a
// complete PNG file.
bool read_png(const std::string& path, host::Frame& out, std::string* why = nullptr);

}  // namespace qvtest

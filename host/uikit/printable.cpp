/*
 * Writes control bytes as visible text, a newline as \x0A, and passes bytes from 0x80 up
 * unchanged, so UTF-8 stays readable.
 */
#include "host/uikit/printable.hpp"

#include <cstdio>

namespace host {

std::string printable(std::string_view text) {
  std::string s;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) {
      char buf[5];
      std::snprintf(buf, sizeof buf, "\\x%02X", u);
      s += buf;
    } else {
      s.push_back(c);
    }
  }
  return s;
}

}  // namespace host

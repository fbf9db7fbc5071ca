#include "host/base/printable.hpp"

#include <cstdio>

namespace host {

namespace {

std::string escaped(unsigned char u) {
  char buf[5];
  std::snprintf(buf, sizeof buf, "\\x%02X", u);
  return buf;
}

// The length of the UTF-8 sequence that starts at text[i], or 0 when it is not one.
std::size_t utf8_length(std::string_view text, std::size_t i) {
  const auto u = static_cast<unsigned char>(text[i]);
  const std::size_t n = u >= 0xF0 && u <= 0xF4 ? 4 : u >= 0xE0 ? 3 : u >= 0xC2 && u <= 0xDF ? 2 : 0;
  if (n == 0 || i + n > text.size()) return 0;
  for (std::size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 0;
  return n;
}

}  // namespace

std::string printable(std::string_view text) {
  std::string s;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f)
      s += escaped(u);
    else
      s.push_back(c);
  }
  return s;
}

std::string excerpt(std::string_view text, std::size_t max) {
  std::string s;
  std::size_t shown = 0;  // characters, not bytes: a UTF-8 sequence counts once
  for (std::size_t i = 0; i < text.size();) {
    const auto u = static_cast<unsigned char>(text[i]);
    // The bytes of one character shown as it is, or 0: one byte escaped.
    const std::size_t n = u < 0x20 || u == 0x7f ? 0 : u < 0x80 ? 1 : utf8_length(text, i);
    const std::string piece = n ? std::string(text.substr(i, n)) : escaped(u);
    const std::size_t width = n ? 1 : piece.size(), used = n ? n : 1;
    if (shown + width > max) return s + "\u2026";
    s += piece;
    shown += width;
    i += used;
  }
  return s;
}

}  // namespace host

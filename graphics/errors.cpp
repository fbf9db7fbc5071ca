/*
 * Builds the fatal-error text in layers: fatal_error_line adds the prefix, printed_exception picks
 * the form by dynamic type, and quoted escapes the message.
 */
#include "graphics/errors.hpp"

#include <cstdio>
#include <new>

namespace qv {

std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20 || c >= 0x7f) {
          char buf[8];
          // Decimal and per byte, so a UTF-8 é becomes \195\169; the fixed three digits keep a
          // following digit separate.
          std::snprintf(buf, sizeof buf, "\\%03u", static_cast<unsigned>(c));
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string printed_exception(const std::exception& e) {
  if (auto* err = dynamic_cast<const Error*>(&e)) return err->printed();
  // Not an Error, so without this test it would fall through to Failure.
  if (dynamic_cast<const std::bad_alloc*>(&e)) return "Out_of_memory";
  return "Failure(" + quoted(e.what()) + ")";
}

std::string fatal_error_line(const std::exception& e) { return "Fatal error: exception " + printed_exception(e); }

}  // namespace qv

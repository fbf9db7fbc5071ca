// Text from outside (an argument, a nib line) made safe for a one-line message.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace host {

// Control bytes as \xNN, so that the text cannot break the one-line message it is quoted in.
std::string printable(std::string_view text);

// A short quotable piece of untrusted text: control bytes and bytes that are not UTF-8 as \xNN,
// at most max characters of it, then "…" when there was more; a hostile token stays readable.
std::string excerpt(std::string_view text, std::size_t max = 60);

}  // namespace host

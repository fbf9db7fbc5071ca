// Text from outside (an argument, a nib line) made safe for a one-line message.
#pragma once

#include <string>
#include <string_view>

namespace host {

// Control bytes as \xNN, so that the text cannot break the one-line message it is quoted in.
std::string printable(std::string_view text);

}  // namespace host

// The window's icon: found beside the program or in the installed icon theme, read as RGBA.
#pragma once

#include <string>

#include "host/base/frame.hpp"

namespace host::display {

// The icon beside the program (icons/quorvelle-64.png), else in the installed icon theme
// (../share/icons/hicolor/64x64/apps/quorvelle.png from the program's folder); empty when neither
// is there.
std::string find_window_icon();

// The icon PNG as RGBA; false (quietly: a window without an icon is still a window) when it
// cannot be read or is too large to be an icon.
bool read_window_icon(const std::string& path, Frame& icon);

}  // namespace host::display

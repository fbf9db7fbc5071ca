// Screenshots of the window (F12): the frame on screen as a PNG file in the current folder, named
// after the moment it was taken, never overwriting a file and never following a link.
#pragma once

#include <ctime>
#include <string>

#include "host/base/frame.hpp"

namespace host::display {

// "quorvelle-YYYYMMDD-HHMMSS-mmm.png" for that instant in local time; attempt n > 1 adds "-n"
// before the extension.
std::string screenshot_name(const timespec& when, int attempt = 1);

// Writes the frame into the folder (the current one by default) under the first free name for
// now; the name it took in *name, or false with *error set (one line: the file and the reason).
bool save_screenshot(const Frame& frame, std::string* name, std::string* error, const std::string& dir = ".");

// Writes the frame as a PNG file into a new file at that path, through its descriptor: 0 when
// written; otherwise the errno of making the file (EEXIST: a file or a link is there already, and
// is left as it was), or EIO when the write failed, with *error set to the cause. A partial file
// is removed.
int write_new_png(const std::string& path, const Frame& frame, std::string* error);

}  // namespace host::display

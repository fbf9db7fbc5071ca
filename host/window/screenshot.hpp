// Screenshots of the window (F12): the frame on screen as a PNG file in the user's pictures folder,
// named after the moment it was taken, never overwriting a file and never following a link.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "host/base/frame.hpp"

namespace host::display {

// "quorvelle-YYYYMMDD-HHMMSS-mmm.png" for that instant in local time; attempt n > 1 adds "-n"
// before the extension.
std::string screenshot_name(const timespec& when, int attempt = 1);

// The folder of that kind ("PICTURES") that a user-dirs.dirs file's text names, the last line
// for it winning, with a leading $HOME made home; empty when no line names one that is usable.
std::string user_dir_entry(std::string_view text, std::string_view kind, const std::string& home);

// Where screenshots go, as xdg-user-dir PICTURES finds it: XDG_PICTURES_DIR from the environment,
// else from $XDG_CONFIG_HOME/user-dirs.dirs (~/.config by default); the first of that, $HOME and
// the current folder that is a folder, as an absolute path.
std::string pictures_folder();

// Writes the frame into the folder (the current one by default) under the first free name for
// now; the name it took in *name, or false with *error set (one line: the file and the reason).
bool save_screenshot(const Frame& frame, std::string* name, std::string* error, const std::string& dir = ".");

// Writes the frame as a PNG file into a new file at that path, through its descriptor: 0 when
// written; otherwise the errno of making the file (EEXIST: a file or a link is there already, and
// is left as it was), or EIO when the write failed, with *error set to the cause. A partial file
// is removed.
int write_new_png(const std::string& path, const Frame& frame, std::string* error);

}  // namespace host::display

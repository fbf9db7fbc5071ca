// One run at a time writes an output: an exclusive flock on the output folder itself, or on a lock
// file beside a video file's name (the file is replaced by a rename at the end, so it cannot hold
// the lock). The lock lasts as long as its descriptor, so a run that is killed leaves none behind.
#pragma once

#include <string>

#include "host/base/safe_file.hpp"

namespace host::display {

// Takes the lock on the open file or folder; false, with *error set to "SHOWN is being written by
// another quorvelle run (pid N)" when a run of ours holds it, "... by another process (pid N)" when
// anything else does, or with the cause.
bool lock_output(int fd, const std::string& shown, std::string* error);

// A shared lock on a folder that a file with a frame's name is written into, kept in *share: it
// and a run writing the folder's frames (the exclusive lock_output) refuse each other. False, with
// *holder set to "another quorvelle run (pid N)" or "another process (pid N)", when the folder is
// locked; true, with nothing kept, when it cannot be opened.
bool share_folder(const std::string& folder, UniqueFd* share, std::string* holder);

// The lock of a file's name: ".NAME.lock" in the folder dir_fd, locked, holding the record
// "quorvelle PID" by which a refused run knows the holder for ours; an invalid descriptor,
// with *error set as above, when it cannot be had. The lock file is removed by unlock_name.
UniqueFd lock_name(int dir_fd, const std::string& name, const std::string& shown, std::string* error);
void unlock_name(int dir_fd, const std::string& name, UniqueFd& lock);

}  // namespace host::display

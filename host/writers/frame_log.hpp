// The frame-time log: QV_FRAME_LOG=PATH appends the monotonic time of each presented frame to PATH,
// so frame pacing and throughput can be measured from outside, while the program runs.
#pragma once

#include <string>

namespace host::display {

// Opens PATH for appending when QV_FRAME_LOG names one; false, with *error set to one line, when
// it cannot be opened. Asked for explicitly, so a log that cannot be kept is not ignored. Without
// this call the log is opened at the first frame, and a failure there is silent. A FIFO needs its
// reader already there; a symbolic link in a sticky folder (/tmp) is followed only when it is the
// caller's own or the folder owner's, as the kernel's protected_symlinks rule has it.
bool open_frame_log(std::string* error);

// One line per call, the monotonic clock in ns; nothing when QV_FRAME_LOG is unset or empty. The
// first line is written at once and the others within a second. False, with *error set, the
// first time a write fails: the caller ends the run, and close_frame_log does not say it again.
bool log_frame_time(std::string* error = nullptr);

// Writes out what is buffered and closes the log; false, with *error set, when a line was lost
// and log_frame_time has not told it already.
bool close_frame_log(std::string* error);

}  // namespace host::display

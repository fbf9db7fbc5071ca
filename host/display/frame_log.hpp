// The frame-time log: QV_FRAME_LOG=PATH appends the monotonic time of each presented frame to PATH,
// so frame pacing and throughput can be measured from outside.
#pragma once

#include <string>

namespace host::display {

// Opens PATH for appending when QV_FRAME_LOG names one; false, with *error set to one line, when
// it cannot be opened. Asked for explicitly, so a log that cannot be kept is not ignored. Without
// this call the log is opened at the first frame, and a failure there is silent.
bool open_frame_log(std::string* error);

// One line per call, the monotonic clock in ns; nothing when QV_FRAME_LOG is unset or empty.
void log_frame_time();

// Writes out what is buffered and closes the log; false, with *error set, when a line was lost.
bool close_frame_log(std::string* error);

}  // namespace host::display

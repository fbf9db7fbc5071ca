// The one owner of ending the process at once. A stop signal asks the run to end in order; when it
// still runs kStopGrace later, or a second stop signal comes, or a start-up deadline passes, or
// the display is lost, or an error escapes a callback, end_now finishes what the run wrote (whole
// frames stay, the video cut back to its last whole frame takes its name, partial files and lock
// files go: exit_cleanup.hpp) and ends the process.
//
// One POSIX timer keeps the grace and every deadline, and its signal's handler ends the process:
// no thread is needed, so the path is the same whatever limits the run is under.
//
//   host::ending::Deadline first_frame(10.0, "quorvelle: ...", 1);   // disarmed at the scope's end
#pragma once

#include <string>

namespace host::ending {

// How long the run has to end in order after a stop signal.
inline constexpr double kStopGrace = 0.6;
// How long the X server has to answer, the window manager to map the window, the GL driver to
// finish the first frame, and fontconfig and the time zone to load.
inline constexpr double kDisplaySeconds = 10.0;
inline constexpr double kWindowSeconds = 10.0;
inline constexpr double kFirstFrameSeconds = 10.0;
inline constexpr double kLoadSeconds = 10.0;

// Makes the timer (once; again in a forked child, which has none). False when the system gives
// none: then neither the grace nor a deadline can end the process, and a second stop signal still
// does.
bool start() noexcept;

// From a stop signal's handler (async-signal-safe): the first asks the run to stop and starts the
// grace, a second ends the process at once.
void stop_signal(int signal) noexcept;
// The first stop signal that arrived, or 0.
int stop_signal_received() noexcept;

// Ends the process now with the status: finishes the outputs, writes the line (and, when tell_kept,
// what was kept) to standard error, and exits without running destructors. Async-signal-safe; any
// thread may call it, and a second caller waits for the first to end the process.
[[noreturn]] void end_now(const char* line, int status, bool tell_kept = true) noexcept;

// A deadline's length, times the test build's QV_TEST_DEADLINE_SCALE when that is set.
double scaled(double seconds);
// The scaled length as a deadline's line names it: "10 s".
std::string shown_seconds(double seconds);

// Armed from its construction to its end: when it is still armed scaled(seconds) later, the
// process ends through end_now with the line and the status.
class Deadline {
public:
  Deadline(double seconds, const std::string& line, int status);
  ~Deadline();
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;

private:
  int slot_ = -1;
};

// For tests in a forked child: forgets the stop signal and every deadline.
void reset_for_tests() noexcept;

}  // namespace host::ending

// The watchdog: a thread of its own that takes the stop signals and keeps the start-up deadlines,
// so that the process ends whatever its main thread is stuck in.
//
// A stop signal is passed on (the run loop sees it and ends the run in order); when the process
// still runs kStopGrace later, or a second stop signal comes, the watchdog sweeps the run's
// temporary files (exit_cleanup.hpp) and ends the process with status 0. A deadline that passes
// writes its line, sweeps and ends the process with the deadline's status.
//
//   host::watchdog::Deadline first_frame(10.0, "quorvelle: ...", 1);   // disarmed at the scope's end
#pragma once

#include <signal.h>

#include <string>

namespace host::watchdog {

// How long the run has to end in order after a stop signal.
inline constexpr double kStopGrace = 0.6;
// How long the X server has to answer, and the GL driver to finish the first frame.
inline constexpr double kDisplaySeconds = 10.0;
inline constexpr double kFirstFrameSeconds = 10.0;

// Starts the thread, which takes the signals of the set: the caller has blocked them in itself
// before any other thread started, so that every thread inherits that. on_stop is called on the
// watchdog's thread for each stop signal. False (errno set) when no thread could be started; then
// the signals need a handler that calls stop_signal_arrived.
bool start(const sigset_t& signals, void (*on_stop)(int signal)) noexcept;
bool running() noexcept;
// Where no thread could be started: a stop signal's handler calls this, which arms a timer that
// ends the process (sweep, status 0) at the end of the grace, or at once on a second stop. A
// deadline is kept by the same timer then.
void stop_signal_arrived(int signal) noexcept;

// A deadline's length as the tests shorten it: seconds times QV_TEST_DEADLINE_SCALE when that
// is a positive number, else seconds.
double scaled(double seconds);
// The scaled length as a deadline's line names it: "10 s".
std::string shown_seconds(double seconds);

// Armed from its construction to its end: when it is still armed scaled(seconds) later, the
// watchdog writes the line (a newline is added) to standard error and ends the process with the
// status.
class Deadline {
public:
  Deadline(double seconds, std::string line, int status);
  ~Deadline();
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;

private:
  int slot_ = -1;
  bool fallback_ = false;
};

}  // namespace host::watchdog

// The signals of a run: SIGTERM, SIGINT, SIGHUP, SIGUSR2 and SIGALRM ask it to end, SIGUSR1 is a
// memory warning.
//
// The stop signals are taken by the watchdog's thread (host/base/watchdog.hpp), which tells the
// run loop and ends the process itself when the run has not ended a moment later: a main thread
// stuck in a driver or a library cannot keep the process alive. SIGUSR1 is blocked and taken by
// the run loop at the start of a turn, so that a flood of them costs a pending bit, not a handler
// run in some thread for every one.
#pragma once

namespace host {

// Blocks the stop signals and SIGUSR1 in the calling thread (every thread made later inherits
// that) and starts the watchdog. main calls it first thing, before any other thread exists, so
// that a signal during start-up (before the nib and the GL context) is taken too. Where no thread
// can be started, the stop signals have a handler that sets the flag, as the only way left. A
// second call does nothing. SIGINT and SIGHUP stay ignored when the process was started with them
// ignored (a background job, nohup).
void install_signal_handlers();

// Whether a stop signal has arrived.
bool stop_requested() noexcept;

// Whether SIGUSR1 arrived since the last call: any number of them count as one warning, so that
// a flood cannot queue work faster than the run does it.
bool take_memory_warning() noexcept;

}  // namespace host

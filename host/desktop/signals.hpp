// The signals of a run: SIGTERM, SIGINT, SIGHUP, SIGUSR2 and SIGALRM ask it to end, SIGUSR1 is a
// memory warning.
//
// A stop signal's handler tells host/base/ending.hpp, which starts the grace: the run loop sees
// the stop at its next turn and ends the run in order, and a run that has not ended a moment later
// (a main thread stuck in a driver or a library), or a second stop signal, is ended at once,
// keeping what it wrote. SIGUSR1 is blocked and taken by the run loop at the start of a turn, so
// that a flood of them costs a pending bit, not a handler run in some thread for every one.
#pragma once

namespace host {

// Installs the stop signals' handlers, blocks SIGUSR1 in the calling thread (every thread made
// later inherits that) and makes the timer of the grace and the deadlines. main calls it first
// thing, so that a signal during start-up (before the nib and the GL context) is taken too. A
// second call does nothing. SIGINT and SIGHUP stay ignored when the process was started with them
// ignored (a background job, nohup).
void install_signal_handlers();

// Whether a stop signal has arrived.
bool stop_requested() noexcept;

// Whether SIGUSR1 arrived since the last call: any number of them count as one warning, so that
// a flood cannot queue work faster than the run does it.
bool take_memory_warning() noexcept;

}  // namespace host

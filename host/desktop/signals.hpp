// The signals of a run: SIGINT, SIGTERM and SIGHUP ask it to end, SIGUSR1 is a memory warning.
// The stop signals have a handler that sets a flag and wakes the run loop's sleep; SIGUSR1 is
// blocked and taken by the run loop at the start of a turn, so that a flood of them costs a
// pending bit, not a handler run in some thread for every one.
#pragma once

namespace host {

// Installs the handlers, unblocks the stop signals and blocks SIGUSR1 in the calling thread
// (threads made later, such as the GL driver's, inherit that; for one made earlier, SIGUSR1 has
// a handler that sets the flag too). A second call does nothing. main calls it first thing, so
// that a signal during start-up (before the nib and the GL context) waits for the run instead of
// killing the process. SIGINT and SIGHUP stay ignored when the process was started with them
// ignored (a background job, nohup).
void install_signal_handlers();

// Whether SIGINT, SIGTERM or SIGHUP has arrived.
bool stop_requested() noexcept;

// Whether SIGUSR1 arrived since the last call: any number of them count as one warning, so that
// a flood cannot queue work faster than the run does it.
bool take_memory_warning() noexcept;

}  // namespace host

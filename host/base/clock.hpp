// The one monotonic clock of the host: the run loop's real time, the run report's rates, the
// deadlines, the frame log's times and the exit cleanup's wait all read it.
#pragma once

namespace host {

// CLOCK_MONOTONIC in nanoseconds; async-signal-safe, as clock_gettime is.
long long monotonic_ns() noexcept;
// The same clock in seconds.
double steady_seconds() noexcept;

}  // namespace host

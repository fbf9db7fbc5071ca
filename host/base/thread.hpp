// The host's threads start in one place: each with every signal blocked, since the stop signals
// and the timer's are for the main thread and its run loop, and each may find that no thread can
// be had (ulimit -u), when its caller does the work itself: the font configuration on the first
// lookup, the display when it is first needed, the frame writers on the presenting thread.
#pragma once

#include <functional>
#include <thread>

namespace host {

// The cores this process may run on (taskset, cgroups' cpusets), at least 1.
int available_cores() noexcept;

// Starts f on *thread; false (and *thread untouched) when no thread can be had.
bool start_thread(std::thread* thread, std::function<void()> f) noexcept;

}  // namespace host

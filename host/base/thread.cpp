/*
 * Counts usable cores from the affinity mask, and starts threads under a briefly filled signal
 * mask, turning the library's exceptions into a false result.
 */
#include "host/base/thread.hpp"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <new>
#include <system_error>
#include <utility>

namespace host {

int available_cores() noexcept {
  cpu_set_t set;
  CPU_ZERO(&set);
  return sched_getaffinity(0, sizeof set, &set) == 0 ? std::max(1, CPU_COUNT(&set)) : 1;
}

bool start_thread(std::thread* thread, std::function<void()> f) noexcept {
  // The new thread inherits the mask it is started with.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  bool started = true;
  try {
    *thread = std::thread(std::move(f));
  } catch (const std::system_error&) {
    started = false;
  } catch (const std::bad_alloc&) {
    started = false;
  }
  // The caller's own mask comes back on both paths; otherwise a failed start would leave its
  // signals blocked.
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return started;
}

}  // namespace host

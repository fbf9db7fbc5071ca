#include "host/desktop/thread_budget.hpp"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>
#include <vector>

namespace host {

namespace {

// The frame writers, fontconfig's reader and the display's opener beside the rasteriser.
constexpr unsigned kOtherThreads = 3;

extern "C" void* idle(void*) { return nullptr; }

// Whether that many threads can be started now: started, and ended at once.
bool threads_available(unsigned count) {
  std::vector<pthread_t> started;
  started.reserve(count);
  bool all = true;
  for (unsigned i = 0; i < count && all; ++i) {
    pthread_t t{};
    all = pthread_create(&t, nullptr, idle, nullptr) == 0;
    if (all) started.push_back(t);
  }
  for (pthread_t t : started) pthread_join(t, nullptr);
  return all;
}

}  // namespace

void fit_driver_threads_to_limit() {
  rlimit limit{};
  // Unlimited, or not enforced (the superuser's), is the common case: nothing to try.
  if (getrlimit(RLIMIT_NPROC, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || geteuid() == 0) return;
  const char* set = std::getenv("LP_NUM_THREADS");
  const long asked = set ? std::strtol(set, nullptr, 10) : static_cast<long>(std::thread::hardware_concurrency());
  if (asked <= 0) return;
  if (!threads_available(static_cast<unsigned>(asked) + kOtherThreads)) setenv("LP_NUM_THREADS", "0", 1);
}

}  // namespace host

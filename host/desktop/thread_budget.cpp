#include "host/desktop/thread_budget.hpp"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/base/thread.hpp"

namespace host {

namespace {

// The frame writers, fontconfig's reader and the display's opener beside the rasteriser.
constexpr unsigned kOtherThreads = 3;

// Held while the threads are started: a thread that ended would no longer count.
pthread_mutex_t g_hold = PTHREAD_MUTEX_INITIALIZER;

extern "C" void* wait_for_release(void*) {
  pthread_mutex_lock(&g_hold);
  pthread_mutex_unlock(&g_hold);
  return nullptr;
}

// Whether that many threads can be alive at once now: all started, then ended.
bool threads_available(unsigned count) {
  std::vector<pthread_t> started;
  started.reserve(count);
  bool all = true;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, std::size_t{64} * 1024);
  pthread_mutex_lock(&g_hold);
  for (unsigned i = 0; i < count && all; ++i) {
    pthread_t t{};
    all = pthread_create(&t, &attr, wait_for_release, nullptr) == 0;
    if (all) started.push_back(t);
  }
  pthread_mutex_unlock(&g_hold);
  pthread_attr_destroy(&attr);
  for (pthread_t t : started) pthread_join(t, nullptr);
  return all;
}

}  // namespace

// Three fifths of the cores, the writers keeping two fifths. Measured in runs of each choice
// taking turns, on 15 cores: 9 threads against 7 take 4 - 8 % less wall time at 640 x 960 and
// 1170 x 2532 for 2 - 7 % more CPU time (7 left cores idle that the writers did not use); on two
// cores one thread takes 1.4 times as long as two.
int rasteriser_threads_beside_writers() {
  const int n = available_cores();
  return std::max(std::min(n, 2), n - (2 * n + 4) / 5);
}

void choose_driver_threads(bool writing_png) {
  const char* set = std::getenv("LP_NUM_THREADS");
  if (!set && writing_png) setenv("LP_NUM_THREADS", std::to_string(rasteriser_threads_beside_writers()).c_str(), 1);
  rlimit limit{};
  // Unlimited, or not enforced (the superuser's), is the common case: nothing to try.
  if (getrlimit(RLIMIT_NPROC, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || geteuid() == 0) return;
  set = std::getenv("LP_NUM_THREADS");
  const long asked = set ? std::strtol(set, nullptr, 10) : static_cast<long>(available_cores());
  if (asked <= 0) return;
  if (!threads_available(static_cast<unsigned>(asked) + kOtherThreads)) setenv("LP_NUM_THREADS", "0", 1);
}

}  // namespace host

#include "host/desktop/signals.hpp"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <ctime>
#include <initializer_list>

#include "host/base/watchdog.hpp"

namespace host {

namespace {

std::atomic<int> g_stop_signal{0};
volatile sig_atomic_t g_memory_signal = 0;
sigset_t g_stops;

static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

extern "C" void on_stop_signal(int sig) {
  g_stop_signal.store(sig);
  watchdog::stop_signal_arrived(sig);  // without the watchdog's thread: its timer
}
extern "C" void on_memory_signal(int) { g_memory_signal = 1; }

sigset_t signal_set(std::initializer_list<int> signals) {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : signals) sigaddset(&set, sig);
  return set;
}

// False when the signal was ignored from the start and stays so.
bool install(int sig, void (*handler)(int), bool keep_ignored) {
  struct sigaction old {};
  if (keep_ignored && sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return false;
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;  // where a handler runs at all, reads and writes go on through it
  sigaction(sig, &sa, nullptr);
  return true;
}

bool g_installed = false;

// A forked child has no watchdog: its stop signals go to the handlers, as without a thread, until
// it installs its own.
extern "C" void unblock_stops_in_child() {
  pthread_sigmask(SIG_UNBLOCK, &g_stops, nullptr);
  g_installed = false;
}

// Takes a SIGUSR1 that waits, without waiting; standard signals do not queue, so there is one.
void take_pending() noexcept {
  sigset_t pending;
  if (sigpending(&pending) != 0 || sigismember(&pending, SIGUSR1) != 1) return;
  const sigset_t memory = signal_set({SIGUSR1});
  const timespec now{0, 0};
  if (sigtimedwait(&memory, nullptr, &now) == SIGUSR1) g_memory_signal = 1;
}

}  // namespace

void install_signal_handlers() {
  if (g_installed) return;
  g_installed = true;
  sigemptyset(&g_stops);
  for (int sig : {SIGINT, SIGHUP, SIGTERM, SIGUSR2, SIGALRM})
    if (install(sig, on_stop_signal, sig == SIGINT || sig == SIGHUP)) sigaddset(&g_stops, sig);
  install(SIGUSR1, on_memory_signal, false);
  const sigset_t memory = signal_set({SIGUSR1});
  pthread_sigmask(SIG_BLOCK, &memory, nullptr);
  pthread_sigmask(SIG_BLOCK, &g_stops, nullptr);
  if (watchdog::start(g_stops, on_stop_signal)) {
    pthread_atfork(nullptr, nullptr, unblock_stops_in_child);
    return;
  }
  // Blocked with no thread to take them, or by a parent, a stop signal would never end the run.
  pthread_sigmask(SIG_UNBLOCK, &g_stops, nullptr);
}

bool stop_requested() noexcept { return g_stop_signal.load() != 0; }

bool take_memory_warning() noexcept {
  take_pending();
  if (g_memory_signal == 0) return false;
  g_memory_signal = 0;
  return true;
}

}  // namespace host

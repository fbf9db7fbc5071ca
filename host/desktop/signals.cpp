#include "host/desktop/signals.hpp"

#include <signal.h>

#include <ctime>
#include <initializer_list>

namespace host {

namespace {

constexpr std::initializer_list<int> kStopSignals = {SIGINT, SIGHUP, SIGTERM};

volatile sig_atomic_t g_stop_signal = 0;
volatile sig_atomic_t g_memory_signal = 0;

extern "C" void on_stop_signal(int) { g_stop_signal = 1; }
extern "C" void on_memory_signal(int) { g_memory_signal = 1; }

sigset_t signal_set(std::initializer_list<int> signals) {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : signals) sigaddset(&set, sig);
  return set;
}

void install(int sig, void (*handler)(int), bool keep_ignored) {
  struct sigaction old {};
  if (keep_ignored && sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;  // where a handler runs at all, reads and writes go on through it
  sigaction(sig, &sa, nullptr);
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
  static bool installed = false;
  if (installed) return;
  installed = true;
  install(SIGINT, on_stop_signal, true);
  install(SIGHUP, on_stop_signal, true);
  install(SIGTERM, on_stop_signal, false);
  install(SIGUSR1, on_memory_signal, false);
  // Blocked by a parent, a stop signal would never end the run.
  const sigset_t stops = signal_set(kStopSignals), memory = signal_set({SIGUSR1});
  pthread_sigmask(SIG_UNBLOCK, &stops, nullptr);
  pthread_sigmask(SIG_BLOCK, &memory, nullptr);
}

bool stop_requested() noexcept { return g_stop_signal != 0; }

bool take_memory_warning() noexcept {
  take_pending();
  if (g_memory_signal == 0) return false;
  g_memory_signal = 0;
  return true;
}

}  // namespace host

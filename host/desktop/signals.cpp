#include "host/desktop/signals.hpp"

#include <pthread.h>
#include <signal.h>

#include <ctime>
#include <initializer_list>

#include "host/base/ending.hpp"

namespace host {

namespace {

volatile sig_atomic_t g_memory_signal = 0;

extern "C" void on_stop_signal(int sig) { ending::stop_signal(sig); }
extern "C" void on_memory_signal(int) { g_memory_signal = 1; }

sigset_t signal_set(std::initializer_list<int> signals) {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : signals) sigaddset(&set, sig);
  return set;
}

constexpr int kStopSignals[] = {SIGINT, SIGHUP, SIGTERM, SIGUSR2, SIGALRM};

void install(int sig, void (*handler)(int), bool keep_ignored) {
  struct sigaction old {};
  if (keep_ignored && sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;
  struct sigaction sa {};
  sa.sa_handler = handler;
  // A stop signal's handler is not itself interrupted by another: the second one waits its turn.
  sigemptyset(&sa.sa_mask);
  for (int stop : kStopSignals) sigaddset(&sa.sa_mask, stop);
  sa.sa_flags = SA_RESTART;  // reads and writes go on through a handler
  sigaction(sig, &sa, nullptr);
}

bool g_installed = false;

// A forked child installs its own, with a timer of its own.
extern "C" void forget_installed_in_child() { g_installed = false; }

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
  static const bool forked = pthread_atfork(nullptr, nullptr, forget_installed_in_child) == 0;
  (void)forked;
  ending::start();
  for (int sig : kStopSignals) install(sig, on_stop_signal, sig == SIGINT || sig == SIGHUP);
  install(SIGUSR1, on_memory_signal, false);
  const sigset_t memory = signal_set({SIGUSR1});
  pthread_sigmask(SIG_BLOCK, &memory, nullptr);
  // A parent may have blocked the stop signals (a shell's job control, a test harness): they
  // must reach the handler.
  const sigset_t stops = signal_set({SIGINT, SIGHUP, SIGTERM, SIGUSR2, SIGALRM});
  pthread_sigmask(SIG_UNBLOCK, &stops, nullptr);
}

bool stop_requested() noexcept { return ending::stop_signal_received() != 0; }

bool take_memory_warning() noexcept {
  take_pending();
  if (g_memory_signal == 0) return false;
  g_memory_signal = 0;
  return true;
}

}  // namespace host

/*
 * Ends the process when a deadline passes or a stop takes too long, by one of two routes. Normally
 * a detached thread sleeps in poll on a signalfd and an eventfd, and works out its next wake-up
 * from the table of armed deadlines and the stop's grace. When start cannot create that thread, a
 * POSIX timer and its signal handler do the same from static storage. The running flag tells
 * deadlines and stop signals which route to take, so start has to come before both.
 */
#include "host/base/watchdog.hpp"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>

#include "host/base/clock.hpp"
#include "host/base/exit_cleanup.hpp"

namespace host::watchdog {

namespace {

struct Armed {
  bool armed = false;
  // Measured on the steady_seconds clock, like the times it is compared with.
  double at = 0;
  std::string line;
  int status = 0;
};

// Made once and never destroyed: the thread goes on running while the process exits.
struct Watch {
  // Guards the deadlines; the other fields are set in start before the thread exists, so it reads
  // them without the lock.
  std::mutex mutex;
  std::array<Armed, 8> deadlines;
  int signal_fd = -1;
  int wake_fd = -1;
  void (*on_stop)(int) = nullptr;
};

Watch& watch() {
  static Watch* w = new Watch;
  return *w;
}

std::atomic<bool> g_running{false};

// The signal of the timer that stands in for the thread; the lowest real-time signals are the
// C library's own.
int kFallbackSignal() { return SIGRTMIN + 4; }
// A zero expiry time disarms a POSIX timer.
constexpr itimerspec kDisarmed{};

// A forked child has no watchdog thread: its deadlines watch nothing.
extern "C" void forget_watchdog_in_child() { g_running.store(false); }

void write_line(const std::string& line) {
  const std::string text = line + "\n";
  (void)!write(STDERR_FILENO, text.data(), text.size());
}

// _exit runs no destructors or exit handlers, which might wait for whatever the main thread is
// stuck in.
[[noreturn]] void end_process(int status) {
  exit_cleanup::sweep();
  _exit(status);
}

constexpr char kNotInTime[] =
    ": the run did not end in time; ended without finishing it (the frames written stay whole)";

const char* signal_name(int sig) {
  switch (sig) {
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    case SIGTERM: return "SIGTERM";
    case SIGUSR2: return "SIGUSR2";
    case SIGALRM: return "SIGALRM";
    default: return "a stop signal";
  }
}

// The soonest armed deadline's time; ends the process when one has passed.
double check_deadlines(Watch& w, double now) {
  double soonest = std::numeric_limits<double>::infinity();
  std::unique_lock lock(w.mutex);
  for (Armed& d : w.deadlines) {
    if (!d.armed) continue;
    if (d.at <= now) {
      // Copied because the slot may be reused once the lock is dropped; the lock is dropped so
      // that a slow write to standard error holds up nobody who needs the table.
      const std::string line = d.line;
      const int status = d.status;
      lock.unlock();
      write_line(line);
      end_process(status);
    }
    soonest = std::min(soonest, d.at);
  }
  return soonest;
}

int timeout_ms(double until, double now) {
  if (std::isinf(until)) return -1;
  // Rounded up, so that the thread does not wake just before the time and spin: 0.4 ms left waits
  // 1 ms. The wait is cut to a minute at most, after which the loop works it out afresh.
  return static_cast<int>(std::clamp(std::ceil((until - now) * 1000.0), 0.0, 60'000.0));
}

void* watch_loop(void*) {
  Watch& w = watch();
  double stop_by = std::numeric_limits<double>::infinity();
  int stop_signal = 0;
  for (;;) {
    const double now = steady_seconds();
    if (now >= stop_by) {
      write_line(std::string("quorvelle: ") + signal_name(stop_signal) + kNotInTime);
      end_process(0);
    }
    const double until = std::min(check_deadlines(w, now), stop_by);
    pollfd fds[2] = {{w.signal_fd, POLLIN, 0}, {w.wake_fd, POLLIN, 0}};
    // A timeout or an interruption goes back to the top, where the times are checked again.
    if (poll(fds, 2, timeout_ms(until, now)) <= 0) continue;
    // Reading sets the eventfd's counter back to zero; left unread, it would make each later poll
    // return at once.
    if (fds[1].revents & POLLIN) {
      std::uint64_t count = 0;
      (void)!read(w.wake_fd, &count, sizeof count);
    }
    signalfd_siginfo info{};
    if ((fds[0].revents & POLLIN) && read(w.signal_fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
      const int sig = static_cast<int>(info.ssi_signo);
      if (stop_signal != 0) end_process(0);  // a second stop: the user will not wait
      stop_signal = sig;
      // The grace starts before on_stop is called. on_stop runs on this thread, so it has to
      // return soon: no deadline or second signal is seen until it does.
      stop_by = steady_seconds() + kStopGrace;
      w.on_stop(sig);
    }
  }
}

// Without the thread: one timer whose signal's handler ends the process. Everything it touches
// is set before the timer is armed, and what it calls is async-signal-safe.
struct Fallback {
  bool made = false;
  timer_t timer{};
  // A fixed buffer, filled in advance, because a signal handler must not allocate.
  char line[512] = {};
  std::size_t length = 0;
  volatile sig_atomic_t status = 0;
  volatile sig_atomic_t stop_signal = 0;  // set: the timer ends a stop's grace
};
Fallback g_fallback;

extern "C" void on_fallback_timer(int) {
  Fallback& f = g_fallback;
  if (f.stop_signal == 0) {
    (void)!write(STDERR_FILENO, f.line, f.length);
  } else {
    // Written piece by piece, since joining strings here could allocate inside the handler.
    for (const char* part : {"quorvelle: ", signal_name(f.stop_signal), kNotInTime, "\n"})
      (void)!write(STDERR_FILENO, part, std::strlen(part));
  }
  exit_cleanup::sweep();
  _exit(f.stop_signal != 0 ? 0 : f.status);
}

bool make_fallback_timer() {
  Fallback& f = g_fallback;
  if (f.made) return true;
  struct sigaction sa {};
  sa.sa_handler = on_fallback_timer;
  sigemptyset(&sa.sa_mask);
  if (sigaction(kFallbackSignal(), &sa, nullptr) != 0) return false;
  sigevent ev{};
  ev.sigev_notify = SIGEV_SIGNAL;
  ev.sigev_signo = kFallbackSignal();
  f.made = timer_create(CLOCK_MONOTONIC, &ev, &f.timer) == 0;
  return f.made;
}

void arm_fallback(double seconds) noexcept {
  itimerspec when{};
  // A zero time would disarm the timer instead of firing it, hence at least a millisecond. The
  // rest is split up: 2.5 s becomes 2 s and 500,000,000 ns.
  const double s = std::max(seconds, 0.001);
  when.it_value.tv_sec = static_cast<time_t>(s);
  when.it_value.tv_nsec = static_cast<long>((s - std::floor(s)) * 1e9);
  timer_settime(g_fallback.timer, 0, &when, nullptr);
}

}  // namespace

void stop_signal_arrived(int sig) noexcept {
  Fallback& f = g_fallback;
  if (running() || !f.made) return;
  if (f.stop_signal != 0) on_fallback_timer(0);  // a second stop: the user will not wait
  f.stop_signal = sig;
  // Setting the timer again replaces the expiry of a deadline that was using it, so from here on
  // it measures the grace.
  arm_fallback(kStopGrace);
}

bool start(const sigset_t& signals, void (*on_stop)(int)) noexcept {
  if (g_running.load()) return true;
  Watch& w = watch();
  w.on_stop = on_stop;
  w.signal_fd = signalfd(-1, &signals, SFD_CLOEXEC);
  w.wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  pthread_t thread{};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_attr_setstacksize(&attr, std::size_t{256} * 1024);  // a loop and a line: no need for the default 8 MiB
  // pthread_create returns its error and leaves errno unspecified, so either cause is kept in err
  // and put into errno after the clean-up.
  const int err = w.signal_fd < 0 || w.wake_fd < 0 ? errno : pthread_create(&thread, &attr, watch_loop, nullptr);
  pthread_attr_destroy(&attr);
  if (err != 0) {
    for (int* fd : {&w.signal_fd, &w.wake_fd}) {
      if (*fd >= 0) close(*fd);
      *fd = -1;
    }
    make_fallback_timer();
    errno = err;
    return false;
  }
  pthread_setname_np(thread, "qv-watchdog");
  pthread_atfork(nullptr, nullptr, forget_watchdog_in_child);
  g_running.store(true);
  return true;
}

bool running() noexcept { return g_running.load(); }

double scaled(double seconds) {
  const char* s = std::getenv("QV_TEST_DEADLINE_SCALE");
  if (!s || !*s) return seconds;
  char* end = nullptr;
  const double factor = std::strtod(s, &end);
  // With "0.1" a 10 s deadline lasts 1 s; "0.1x", "0", "nan" and "inf" leave it at 10 s.
  return *end == '\0' && factor > 0 && std::isfinite(factor) ? seconds * factor : seconds;
}

std::string shown_seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", scaled(seconds));
  return text;
}

Deadline::Deadline(double seconds, std::string line, int status) {
  if (!running()) {
    Fallback& f = g_fallback;
    // Without a timer, or once a stop's grace is using it, this object arms nothing and slot_
    // stays -1.
    if (!f.made || f.stop_signal != 0) return;
    line += '\n';
    f.length = std::min(line.size(), sizeof f.line);
    std::memcpy(f.line, line.data(), f.length);
    f.status = status;
    slot_ = 0;
    fallback_ = true;
    // The one timer holds one deadline at a time: a newer one takes over its line, status and
    // expiry.
    arm_fallback(scaled(seconds));
    return;
  }
  Watch& w = watch();
  {
    std::lock_guard lock(w.mutex);
    for (std::size_t i = 0; i < w.deadlines.size(); ++i) {
      Armed& d = w.deadlines[i];
      if (d.armed) continue;
      d = {true, steady_seconds() + scaled(seconds), std::move(line), status};
      slot_ = static_cast<int>(i);
      break;
    }
  }
  // The thread may be asleep until a later time or without limit; this wakes it to take the new
  // deadline into account.
  const std::uint64_t one = 1;
  (void)!write(w.wake_fd, &one, sizeof one);
}

Deadline::~Deadline() {
  if (slot_ < 0) return;
  if (fallback_) {
    // Once a stop has arrived the timer measures its grace, and disarming it would let a stuck
    // process run on.
    if (g_fallback.stop_signal == 0) timer_settime(g_fallback.timer, 0, &kDisarmed, nullptr);
    return;
  }
  Watch& w = watch();
  std::lock_guard lock(w.mutex);
  // No wake-up is needed: the thread wakes at the old time at the latest, finds this slot unarmed
  // and sleeps again.
  w.deadlines[static_cast<std::size_t>(slot_)].armed = false;
}

}  // namespace host::watchdog

#include "host/base/ending.hpp"

#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "host/base/clock.hpp"
#include "host/base/exit_cleanup.hpp"
#include "host/base/fixed_text.hpp"

namespace host::ending {

namespace {

// One deadline: its time, its line and its status. Slot 0 is the stop's grace.
struct Slot {
  std::atomic<bool> armed{false};
  std::atomic<long long> at_ns{0};
  char line[512] = {};
  int status = 0;
};
constexpr std::size_t kSlots = 8;
std::array<Slot, kSlots> g_slots;

std::atomic<bool> g_timer_made{false};
timer_t g_timer{};
// Taken around arming: by a handler on any thread, and by the others with the timer's and the
// stop signals blocked, so that a handler never waits for its own thread.
std::atomic_flag g_arming = ATOMIC_FLAG_INIT;
std::atomic<int> g_stop{0};
std::atomic<bool> g_ending{false};

// A test build's deadlines may be scaled; the program as shipped reads no test hook.
double read_scale() {
#ifdef QV_TEST_HOOKS
  if (const char* s = std::getenv("QV_TEST_DEADLINE_SCALE"); s && *s) {
    char* end = nullptr;
    const double factor = std::strtod(s, &end);
    if (*end == '\0' && factor > 0 && std::isfinite(factor)) return factor;
  }
#endif
  return 1.0;
}
const double g_scale = read_scale();

static_assert(std::atomic<long long>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "read and written in signal handlers");

// The lowest real-time signals are the C library's own.
int timer_signal() { return SIGRTMIN + 4; }

const char* signal_name(int sig) noexcept {
  switch (sig) {
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    case SIGTERM: return "SIGTERM";
    case SIGUSR2: return "SIGUSR2";
    case SIGALRM: return "SIGALRM";
    default: return "a stop signal";
  }
}

long long seconds_to_ns(double s) {
  if (!(s > 0)) return 0;
  return s > 1e9 ? std::numeric_limits<long long>::max() / 2 : static_cast<long long>(s * 1e9);
}

// The timer set to the soonest armed deadline, or disarmed. The caller holds g_arming.
void set_timer_locked() noexcept {
  if (!g_timer_made.load()) return;
  long long soonest = std::numeric_limits<long long>::max();
  for (const Slot& s : g_slots)
    if (s.armed.load()) soonest = std::min(soonest, s.at_ns.load());
  itimerspec when{};
  if (soonest != std::numeric_limits<long long>::max()) {
    const long long at = std::max(soonest, 1LL);
    when.it_value.tv_sec = static_cast<time_t>(at / 1'000'000'000);
    when.it_value.tv_nsec = static_cast<long>(at % 1'000'000'000);
  }
  timer_settime(g_timer, TIMER_ABSTIME, &when, nullptr);
}

void lock_arming() noexcept {
  while (g_arming.test_and_set(std::memory_order_acquire)) {
  }
}
void unlock_arming() noexcept { g_arming.clear(std::memory_order_release); }

// Outside a handler: arming with the signals whose handlers arm blocked in this thread.
class ArmingScope {
public:
  ArmingScope() noexcept {
    sigset_t block;
    sigemptyset(&block);
    for (int sig : {SIGINT, SIGHUP, SIGTERM, SIGUSR2, SIGALRM, timer_signal()}) sigaddset(&block, sig);
    pthread_sigmask(SIG_BLOCK, &block, &saved_);
    lock_arming();
  }
  ~ArmingScope() {
    unlock_arming();
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
  }
  ArmingScope(const ArmingScope&) = delete;
  ArmingScope& operator=(const ArmingScope&) = delete;

private:
  sigset_t saved_;
};

// The grace's line, made when it has passed.
void grace_line(FixedText& text) noexcept {
  text.add("quorvelle: ").add(signal_name(g_stop.load())).add(": the run did not end in time; ended without finishing");
}

extern "C" void on_timer(int) {
  const long long now = monotonic_ns();
  lock_arming();
  for (std::size_t i = 0; i < kSlots; ++i) {
    Slot& s = g_slots[i];
    if (!s.armed.load() || s.at_ns.load() > now) continue;
    unlock_arming();
    if (i == 0) {
      char line[160];
      FixedText text(line, sizeof line);
      grace_line(text);
      end_now(line, 0);
    }
    end_now(s.line, s.status, s.status != 0);
  }
  set_timer_locked();  // woken early, or for a deadline that was disarmed meanwhile
  unlock_arming();
}

void arm(std::size_t i, long long at) noexcept {
  g_slots[i].at_ns.store(at);
  g_slots[i].armed.store(true);
}

extern "C" void forget_timer_in_child() { g_timer_made.store(false); }

}  // namespace

bool start() noexcept {
  if (g_timer_made.load()) return true;
  struct sigaction sa {};
  sa.sa_handler = on_timer;
  sigfillset(&sa.sa_mask);  // nothing else runs in this thread while a deadline is looked at
  sa.sa_flags = SA_RESTART;
  if (sigaction(timer_signal(), &sa, nullptr) != 0) return false;
  sigevent ev{};
  ev.sigev_notify = SIGEV_SIGNAL;
  ev.sigev_signo = timer_signal();
  if (timer_create(CLOCK_MONOTONIC, &ev, &g_timer) != 0) return false;
  static const bool forked = pthread_atfork(nullptr, nullptr, forget_timer_in_child) == 0;
  (void)forked;
  g_timer_made.store(true);
  return true;
}

void stop_signal(int sig) noexcept {
  int none = 0;
  if (!g_stop.compare_exchange_strong(none, sig)) {
    // A second stop: the user will not wait.
    char line[160];
    FixedText text(line, sizeof line);
    text.add("quorvelle: ");
    if (sig == none)
      text.add("a second ").add(signal_name(sig));
    else
      text.add(signal_name(sig)).add(" after ").add(signal_name(none));
    text.add(": ended without finishing");
    end_now(line, 0);
  }
  lock_arming();
  arm(0, monotonic_ns() + seconds_to_ns(kStopGrace * g_scale));
  set_timer_locked();
  unlock_arming();
}

int stop_signal_received() noexcept { return g_stop.load(); }

void end_now(const char* line, int status, bool tell_kept) noexcept {
  // Nothing interrupts the end in this thread, and a second caller waits for the first's exit.
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
  if (g_ending.exchange(true))
    for (;;) pause();
  char kept[768];
  exit_cleanup::finish(status == 0, kept, sizeof kept);
  char text[1536];
  FixedText out(text, sizeof text);
  out.add(line);
  if (tell_kept && kept[0]) out.add("; ").add(kept);
  if (out.length() > 0) {
    out.add("\n");
    (void)!write(STDERR_FILENO, out.c_str(), out.length());
  }
  _exit(status);
}

double scaled(double seconds) { return seconds * g_scale; }

std::string shown_seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", scaled(seconds));
  return text;
}

Deadline::Deadline(double seconds, const std::string& line, int status) {
  if (!g_timer_made.load() || g_stop.load() != 0) return;
  const ArmingScope scope;
  for (std::size_t i = 1; i < kSlots; ++i) {
    Slot& s = g_slots[i];
    if (s.armed.load()) continue;
    copy_text(s.line, sizeof s.line, line.c_str());
    s.status = status;
    arm(i, monotonic_ns() + seconds_to_ns(scaled(seconds)));
    slot_ = static_cast<int>(i);
    break;
  }
  set_timer_locked();
}

Deadline::~Deadline() {
  if (slot_ < 0) return;
  const ArmingScope scope;
  g_slots[static_cast<std::size_t>(slot_)].armed.store(false);
  set_timer_locked();
}

void reset_for_tests() noexcept {
  const ArmingScope scope;
  for (Slot& s : g_slots) s.armed.store(false);
  g_stop.store(0);
  set_timer_locked();
}

}  // namespace host::ending

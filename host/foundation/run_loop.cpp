#include "host/foundation/run_loop.hpp"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "host/foundation/NSTimer.hpp"

namespace host {

namespace {
// Virtual fire times are sums of doubles; a deadline counts as reached within a nanosecond.
constexpr double kSlack = 1e-9;
// The longest single sleep, so that a signal that arrives just before it is seen soon.
constexpr double kLongestSleep = 0.1;
// Timers the queue holds before it first grows.
constexpr std::size_t kTimerCapacity = 16;
}  // namespace

RunLoop::RunLoop() { queue_.reserve(kTimerCapacity); }

RunLoop& RunLoop::main() {
  // Leaked: timers and their targets live until the process ends.
  static RunLoop* loop = new RunLoop();
  return *loop;
}

void RunLoop::reset(Clock clock) {
  while (!queue_.empty()) queue_.front().timer->invalidate();
  clock_ = clock;
  virtual_now_ = 0;
  real_origin_ = steady_seconds();
  stopped_ = false;
  status_ = 0;
}

double RunLoop::now() const {
  if (clock_ == Clock::Virtual) return virtual_now_;
  return steady_seconds() - real_origin_;
}

void RunLoop::stop(int status) {
  if (!stopped_) status_ = status;
  stopped_ = true;
}

void RunLoop::insert(const Entry& e) { queue_.insert(std::upper_bound(queue_.begin(), queue_.end(), e), e); }

void RunLoop::add_timer(NSTimer* timer) {
  timer->retain();
  timer->seq_ = next_seq_++;
  insert(Entry{timer->fireDate(), timer->seq_, timer});
}

void RunLoop::remove_timer(NSTimer* timer) {
  auto it = std::find_if(queue_.begin(), queue_.end(), [timer](const Entry& e) { return e.timer == timer; });
  if (it == queue_.end()) return;
  queue_.erase(it);
  timer->release();
}

void RunLoop::fire_next() {
  const Entry e = queue_.front();
  NSTimer* t = e.timer;
  if (clock_ == Clock::Virtual) virtual_now_ = std::max(virtual_now_, e.fire);
  if (t->repeats()) {
    // Moved to its next place before it fires, so that whatever the tick does finds the loop
    // consistent; the entries before that place shift up by one, in place.
    t->advance(now());
    const Entry next{t->fireDate(), t->seq_, t};
    auto place = std::upper_bound(queue_.begin() + 1, queue_.end(), next);
    std::rotate(queue_.begin(), queue_.begin() + 1, place);
    *(place - 1) = next;
    t->fire();
  } else {
    queue_.erase(queue_.begin());
    t->fire();  // invalidates it; the loop's retain is ours to give back
    t->release();
  }
}

void RunLoop::sleep_until(double t) {
  double left = std::min(t - now(), kLongestSleep);
  if (left <= 0) return;
  if (source_) {
    source_->wait(left);
    return;
  }
  timespec ts;
  ts.tv_sec = static_cast<time_t>(left);
  ts.tv_nsec = static_cast<long>((left - double(ts.tv_sec)) * 1e9);
  nanosleep(&ts, nullptr);  // a signal ends it early, which is what we want
}

RunLoop::End RunLoop::run_until(double deadline, bool bounded) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  for (;;) {
    if (hook_) hook_();
    if (stopped_) return End::Stopped;
    if (source_) source_->poll();
    if (stopped_) return End::Stopped;
    const double t = now();
    double next = inf;
    if (!queue_.empty()) next = queue_.front().fire;
    const bool virt = clock_ == Clock::Virtual;
    if (bounded && next > deadline + kSlack) {
      if (virt) {
        virtual_now_ = std::max(virtual_now_, deadline);
        return End::TimeUp;
      }
      if (t >= deadline) return End::TimeUp;
      sleep_until(deadline);
      continue;
    }
    if (next <= t + (virt ? kSlack : 0.0)) {
      fire_next();
      continue;
    }
    if (virt) {
      if (next == inf) {
        if (!source_) return End::NothingLeft;
        source_->wait(kLongestSleep);  // only events can change anything now
        continue;
      }
      virtual_now_ = next;
      continue;
    }
    sleep_until(next);
  }
}

RunLoop::End RunLoop::run() { return run_until(0, false); }

RunLoop::End RunLoop::run_for(double seconds) { return run_until(now() + seconds, true); }

}  // namespace host

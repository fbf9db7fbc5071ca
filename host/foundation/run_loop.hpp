// The main run loop: timers ordered by fire time, window events, and two clocks.
//
// Real time sleeps until the next timer or window event. Virtual time never sleeps: the loop
// jumps to the next fire time, so a headless run of N frames takes only as long as drawing them
// and every tick lands exactly on its fire time.
//
//   host::RunLoop& loop = host::RunLoop::main();
//   loop.reset(host::RunLoop::Clock::Virtual);   // no timers, time 0
//   host::NSTimer::scheduledTimer(1.0 / 24, target, host::sel_registerName("tick:"), nullptr, true);
//   loop.run_for(1.0);                            // fires 24 times, instantly
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "host/base/clock.hpp"

namespace host {

class NSTimer;

// Something else that wakes the loop: the window's event queue.
class EventSource {
public:
  virtual ~EventSource() = default;
  // Handles the events that are waiting, without blocking.
  virtual void poll() = 0;
  // Waits at most timeout_s seconds for an event, then handles what arrived.
  virtual void wait(double timeout_s) = 0;
};

class RunLoop {
public:
  enum class Clock { Real, Virtual };
  // What ended a run: stop(), the end of run_for's time, or no timer left in virtual time.
  enum class End { Stopped, TimeUp, NothingLeft };

  static RunLoop& main();

  // Drops (invalidates) every timer, forgets a stop request and starts the clock at 0.
  void reset(Clock clock);
  Clock clock() const noexcept { return clock_; }
  // Seconds since reset.
  double now() const;

  // Runs until stop() (from a timer, an event or the turn hook). In virtual time without an event
  // source it also ends when no timer is left, since nothing could happen any more.
  End run();
  // Runs until the clock has advanced by seconds (or stop()).
  End run_for(double seconds);
  // Ends run() after the timer or event being handled; the status is the caller's to read.
  void stop(int status = 0);
  bool stop_requested() const noexcept { return stopped_; }
  int stop_status() const noexcept { return status_; }

  // Not owned; null for none.
  void set_event_source(EventSource* source) { source_ = source; }
  // Called at the start of every turn (signals are looked at there).
  void set_turn_hook(std::function<void()> hook) { hook_ = std::move(hook); }

  // The timers' side: a scheduled timer is retained by the loop until it is removed.
  void add_timer(NSTimer* timer);
  void remove_timer(NSTimer* timer);
  std::size_t timer_count() const noexcept { return queue_.size(); }

private:
  RunLoop();
  struct Entry {
    double fire;
    std::uint64_t seq;  // keeps equal fire times in scheduling order
    NSTimer* timer;
    bool operator<(const Entry& o) const { return fire != o.fire ? fire < o.fire : seq < o.seq; }
  };
  End run_until(double deadline, bool bounded);
  void fire_next();
  void sleep_until(double t);
  // Files e at its place in the queue.
  void insert(const Entry& e);

  Clock clock_ = Clock::Real;
  double virtual_now_ = 0;
  double real_origin_ = 0;
  // Sorted by fire time, soonest first. A handful of timers at most: a vector whose capacity
  // stays, so that rescheduling a repeating timer on every tick allocates nothing.
  std::vector<Entry> queue_;
  std::uint64_t next_seq_ = 0;
  bool stopped_ = false;
  int status_ = 0;
  EventSource* source_ = nullptr;
  std::function<void()> hook_;
};

}  // namespace host

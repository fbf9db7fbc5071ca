// Timers on the main run loop. A timer retains its target and user info until it is invalidated;
// the run loop retains a scheduled timer. Fire times are start + k x interval, so a repeating
// timer never drifts; a tick that comes more than one interval late fires once and the missed
// ones are skipped, not bunched up.
#pragma once

#include <cstdint>

#include "host/runtime/runtime.hpp"

namespace host {

class RunLoop;

class NSTimer : public Object {
public:
  explicit NSTimer(Class* cls) : Object(cls) {}
  ~NSTimer() override;

  // scheduledTimerWithTimeInterval:target:selector:userInfo:repeats: on the main run loop. The
  // first tick comes one interval from now; an interval of 0 or less counts as 0.1 ms. The loop
  // owns the result: it lives while it is scheduled (retain it to keep it longer).
  static NSTimer* scheduledTimer(double interval, id target, SEL selector, id userInfo, bool repeats);

  // Sends the selector to the target with this timer as the argument; a timer that does not
  // repeat is invalidated afterwards.
  void fire();
  // Leaves the run loop and lets go of the target and the user info.
  void invalidate();

  bool isValid() const noexcept { return valid_; }
  double timeInterval() const noexcept { return interval_; }
  double fireDate() const noexcept;  // the next fire time, in the run loop's seconds
  id target() const noexcept { return target_; }
  SEL selector() const noexcept { return selector_; }
  id userInfo() const noexcept { return user_info_; }
  bool repeats() const noexcept { return repeats_; }
  std::uint64_t fire_count() const noexcept { return fired_; }

private:
  friend class RunLoop;
  // Moves the next fire time past now: start + k x interval for the first such k.
  void advance(double now);

  double start_ = 0;
  double interval_ = 0;
  std::uint64_t k_ = 1;
  id target_ = nullptr;
  SEL selector_ = nullptr;
  id user_info_ = nullptr;
  bool repeats_ = false;
  bool valid_ = false;
  std::uint64_t fired_ = 0;
  std::uint64_t seq_ = 0;
};

Class* NSTimer_class();

}  // namespace host

/*
 * Runs timers on the main run loop, from scheduling through each tick to invalidation. A scheduled
 * timer is owned by the loop, which drops it when the timer is invalidated. Fire times are
 * recomputed from the start and a counter, so rounding does not build up from tick to tick.
 */
#include "host/foundation/NSTimer.hpp"

#include <cmath>

#include "host/foundation/run_loop.hpp"
#include "host/runtime/encoding.hpp"

namespace host {

NSTimer::~NSTimer() {
  if (target_) target_->release();
  if (user_info_) user_info_->release();
}

NSTimer* NSTimer::scheduledTimer(double interval, id target, SEL selector, id userInfo, bool repeats) {
  auto* t = static_cast<NSTimer*>(NSTimer_class()->allocate());
  RunLoop& loop = RunLoop::main();
  // The platform's own floor: a timer never fires more often than every 0.1 ms.
  t->interval_ = interval > 0 ? interval : 0.0001;
  t->start_ = loop.now();
  t->k_ = 1;
  t->target_ = target ? target->retain() : nullptr;
  t->selector_ = selector;
  t->user_info_ = userInfo ? userInfo->retain() : nullptr;
  t->repeats_ = repeats;
  t->valid_ = true;
  loop.add_timer(t);
  t->release();  // the loop's retain is the one that keeps it
  return t;
}

double NSTimer::fireDate() const noexcept { return start_ + double(k_) * interval_; }

// With start 0, interval 1 and k_ 1, a call at 3.5 makes k_ 2, finds 2 already past, and jumps to
// floor(3.5) + 1 = 4.
void NSTimer::advance(double now) {
  ++k_;
  if (fireDate() > now) return;
  // Late by more than an interval: skip to the first fire time still ahead.
  auto k = static_cast<std::uint64_t>(std::floor((now - start_) / interval_)) + 1;
  // The max keeps k_ from going backwards, and the loop below makes up for a quotient that rounded
  // low.
  k_ = std::max(k, k_);
  while (fireDate() <= now) ++k_;
}

void NSTimer::fire() {
  if (!valid_) return;
  retain();  // the tick may invalidate the timer
  ++fired_;
  msgSend(target_, selector_, this);
  // Comes after the message so that the target can still read the user info during its tick.
  if (!repeats_) invalidate();
  release();
}

void NSTimer::invalidate() {
  if (!valid_) return;
  // Cleared first, so a nested call made during the releases below returns at once.
  valid_ = false;
  retain();
  RunLoop::main().remove_timer(this);
  id target = target_, info = user_info_;
  // The fields are emptied before the releases, so code run by a release, and later the
  // destructor, finds nothing left to release again.
  target_ = user_info_ = nullptr;
  if (target) target->release();
  if (info) info->release();
  release();
}

Class* NSTimer_class() {
  static Class* cls = [] {
    Class* c = Class::define("NSTimer", NSObject_class(), [](Class* k) -> Object* { return new NSTimer(k); });
    c->addMethod(
        sel_registerName("invalidate"),
        [](id self, SEL, id) -> id {
          static_cast<NSTimer*>(self)->invalidate();
          return nullptr;
        },
        type_encoding<void(id, SEL)>());
    c->addMethod(
        sel_registerName("fire"),
        [](id self, SEL, id) -> id {
          static_cast<NSTimer*>(self)->fire();
          return nullptr;
        },
        type_encoding<void(id, SEL)>());
    c->addMethod(
        sel_registerName("userInfo"), [](id self, SEL, id) { return static_cast<NSTimer*>(self)->userInfo(); },
        type_encoding<id(id, SEL)>());
    return c;
  }();
  return cls;
}

}  // namespace host

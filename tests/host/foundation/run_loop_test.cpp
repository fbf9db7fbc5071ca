#include "host/foundation/run_loop.hpp"

#include <gtest/gtest.h>
#include <time.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "host/foundation/NSTimer.hpp"
#include "host/runtime/encoding.hpp"

using namespace host;

namespace {

// A target that records the run loop's time of every tick, and may stop the loop or sleep.
struct Ticker : Object {
  explicit Ticker(Class* cls) : Object(cls) {}
  std::vector<double> times;
  std::vector<NSTimer*> senders;
  std::size_t stop_after = 0;  // 0: never
  std::size_t sleep_at = 0;    // 1-based tick that takes sleep_s of real time; 0: none
  double sleep_s = 0;
  std::function<void()> on_tick;  // runs after the tick is recorded
};

std::vector<Ticker*> g_fired;  // every tick of every ticker, in order

Class* ticker_class() {
  static Class* cls = [] {
    Class* c = Class::define("RlTicker", NSObject_class(), [](Class* k) -> Object* { return new Ticker(k); });
    c->addMethod(
        sel_registerName("tick:"),
        [](id self, SEL, id sender) -> id {
          auto* t = static_cast<Ticker*>(self);
          t->times.push_back(RunLoop::main().now());
          g_fired.push_back(t);
          t->senders.push_back(static_cast<NSTimer*>(sender));
          if (t->stop_after && t->times.size() == t->stop_after) RunLoop::main().stop(7);
          if (t->sleep_at == t->times.size()) {
            timespec ts{0, static_cast<long>(t->sleep_s * 1e9)};
            nanosleep(&ts, nullptr);
          }
          if (t->on_tick) t->on_tick();
          return nullptr;
        },
        type_encoding<void(id, SEL, id)>());
    return c;
  }();
  return cls;
}

class RunLoopTest : public ::testing::Test {
protected:
  void SetUp() override {
    RunLoop::main().reset(RunLoop::Clock::Virtual);
    ticker = static_cast<Ticker*>(alloc_init(ticker_class()));
    g_fired.clear();
  }
  void TearDown() override {
    RunLoop::main().reset(RunLoop::Clock::Virtual);
    ticker->release();
  }
  Ticker* ticker = nullptr;
  SEL tick = sel_registerName("tick:");
};

}  // namespace

TEST_F(RunLoopTest, VirtualSecondFiresA24thSecondTimerExactly24TimesOnItsFireTimes) {
  NSTimer* t = NSTimer::scheduledTimer(1.0 / 24, ticker, tick, nullptr, true);
  EXPECT_EQ(RunLoop::main().run_for(1.0), RunLoop::End::TimeUp);
  ASSERT_EQ(ticker->times.size(), 24u);
  for (std::size_t k = 0; k < 24; ++k) EXPECT_EQ(ticker->times[k], double(k + 1) * (1.0 / 24)) << k;
  EXPECT_EQ(ticker->senders.front(), t);
  EXPECT_EQ(RunLoop::main().now(), 1.0);
  // No drift over a long run: tick 2400 lands on 100 s exactly.
  RunLoop::main().run_for(99.0);
  EXPECT_EQ(ticker->times.size(), 2400u);
  EXPECT_EQ(ticker->times.back(), 2400 * (1.0 / 24));
  EXPECT_TRUE(t->isValid());
}

TEST_F(RunLoopTest, TimersFireInOrderOfFireTimeThenOfScheduling) {
  Ticker* other = static_cast<Ticker*>(alloc_init(ticker_class()));
  NSTimer::scheduledTimer(0.5, ticker, tick, nullptr, true);
  NSTimer::scheduledTimer(0.25, other, tick, nullptr, true);
  RunLoop::main().run_for(1.0);
  EXPECT_EQ(ticker->times, (std::vector<double>{0.5, 1.0}));
  EXPECT_EQ(other->times, (std::vector<double>{0.25, 0.5, 0.75, 1.0}));
  // At 0.5 and 1.0 both are due: the one scheduled first fires first.
  EXPECT_EQ(g_fired, (std::vector<Ticker*>{other, ticker, other, other, ticker, other}));
  other->release();
}

TEST_F(RunLoopTest, TicksMayInvalidateAndScheduleTimersAsTheyGo) {
  Ticker* other = static_cast<Ticker*>(alloc_init(ticker_class()));
  NSTimer* a = NSTimer::scheduledTimer(0.1, ticker, tick, nullptr, true);
  NSTimer* b = NSTimer::scheduledTimer(0.15, other, tick, nullptr, true);
  // At 0.2: b goes and a one-shot for 0.25 comes; at 0.3 the ticking timer ends itself.
  ticker->on_tick = [&] {
    if (ticker->times.size() == 2) {
      b->invalidate();
      NSTimer::scheduledTimer(0.05, other, tick, nullptr, false);
    }
    if (ticker->times.size() == 3) a->invalidate();
  };
  EXPECT_EQ(RunLoop::main().run(), RunLoop::End::NothingLeft);
  EXPECT_EQ(g_fired, (std::vector<Ticker*>{ticker, other, ticker, other, ticker}));
  ASSERT_EQ(other->times.size(), 2u);
  EXPECT_NEAR(other->times[1], 0.25, 1e-12);
  EXPECT_EQ(RunLoop::main().timer_count(), 0u);
  EXPECT_EQ(other->retainCount(), 1);
  other->release();
}

TEST_F(RunLoopTest, TimerRetainsTargetAndUserInfoUntilInvalidated) {
  id info = alloc_init(NSObject_class());
  NSTimer* t = NSTimer::scheduledTimer(0.1, ticker, tick, info, true);
  EXPECT_EQ(ticker->retainCount(), 2);
  EXPECT_EQ(info->retainCount(), 2);
  EXPECT_EQ(t->userInfo(), info);
  EXPECT_EQ(t->retainCount(), 1);  // the run loop's
  t->retain();
  t->invalidate();
  EXPECT_FALSE(t->isValid());
  EXPECT_EQ(RunLoop::main().timer_count(), 0u);
  EXPECT_EQ(ticker->retainCount(), 1);
  EXPECT_EQ(info->retainCount(), 1);
  EXPECT_EQ(t->userInfo(), nullptr);
  t->release();
  info->release();
}

TEST_F(RunLoopTest, OneShotTimerFiresOnceAndLeavesTheLoop) {
  NSTimer::scheduledTimer(0.3, ticker, tick, nullptr, false);
  EXPECT_EQ(RunLoop::main().run(), RunLoop::End::NothingLeft);  // nothing else could ever happen
  EXPECT_EQ(ticker->times, (std::vector<double>{0.3}));
  EXPECT_EQ(RunLoop::main().timer_count(), 0u);
  EXPECT_EQ(ticker->retainCount(), 1);
}

TEST_F(RunLoopTest, StopFromATickEndsTheRunWithItsStatus) {
  ticker->stop_after = 3;
  NSTimer::scheduledTimer(1.0 / 24, ticker, tick, nullptr, true);
  EXPECT_EQ(RunLoop::main().run(), RunLoop::End::Stopped);
  EXPECT_EQ(RunLoop::main().stop_status(), 7);
  EXPECT_EQ(ticker->times.size(), 3u);
  // The request stays until the next reset, so a later run returns at once.
  EXPECT_EQ(RunLoop::main().run_for(1.0), RunLoop::End::Stopped);
  EXPECT_EQ(ticker->times.size(), 3u);
}

TEST_F(RunLoopTest, RealTimeLateTickDoesNotBunchUpMissedTicks) {
  RunLoop::main().reset(RunLoop::Clock::Real);
  // The second tick takes 5.5 intervals: the loop then fires once, late, and goes back to the
  // grid instead of catching up on the five it missed.
  ticker->sleep_at = 2;
  ticker->sleep_s = 0.055;
  NSTimer* t = NSTimer::scheduledTimer(0.01, ticker, tick, nullptr, true);
  const double first = t->fireDate();
  RunLoop::main().run_for(0.2);
  const auto& at = ticker->times;
  ASSERT_GE(at.size(), 5u);
  EXPECT_LE(at.size(), 18u);  // catching up would make about 20
  const double late = at[2];
  EXPECT_GE(late - at[1], 0.055);
  // The tick after the late one waits for the next fire time on the grid.
  const double next_grid = first + std::floor((late - first) / 0.01 + 1) * 0.01;
  EXPECT_GE(at[3], next_grid - 1e-9) << "missed ticks fired back to back";
  EXPECT_LE(at[3] - late, 0.02);
  // Fire times stay on the grid start + k x interval.
  const double k = (t->fireDate() - first) / 0.01;
  EXPECT_NEAR(k, std::round(k), 1e-6);
}

TEST_F(RunLoopTest, RealTimeSleepsUntilTheNextTimer) {
  RunLoop::main().reset(RunLoop::Clock::Real);
  NSTimer::scheduledTimer(0.05, ticker, tick, nullptr, false);
  RunLoop::main().run_for(0.2);
  ASSERT_EQ(ticker->times.size(), 1u);
  EXPECT_GE(ticker->times[0], 0.05);
  EXPECT_LT(ticker->times[0], 0.15);
  EXPECT_GE(RunLoop::main().now(), 0.2);
}

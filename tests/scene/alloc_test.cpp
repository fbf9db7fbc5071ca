// Heap allocations of whole frames, driven as the platform drives them: the run loop fires the
// frame timer (virtual time), the timer sends drawView: to the shell's delegate, and the delegate
// forwards it to the controller. None in a weekday tick; in a weekend tick only the two buffers of
// the background square, freed within the frame. The driver's own are counted apart.
#include <gtest/gtest.h>

#include <cstdlib>

#include "alloc_count.hpp"
#include "host/base/presenter.hpp"
#include "host/foundation/NSTimer.hpp"
#include "host/foundation/run_loop.hpp"
#include "platform/shell/WrapCore.hpp"
#include "platform/shell/app_delegate.hpp"
#include "platform/shell/start.hpp"
#include "support/scene_fixture.hpp"

namespace {

// The fixture's controller behind a real delegate object, ticked by a real repeating timer.
class FrameAllocations : public qvtest::SceneTest {
protected:
  void SetUp() override {
    qvtest::SceneTest::SetUp();
    qv::shell::register_classes();
    delegate = static_cast<qv::shell::WrapCore*>(qv::shell::Quorctlr_class()->allocate());
    delegate->setContents(qv::shell::make_handle(c));
    loop.reset(host::RunLoop::Clock::Virtual);
    timer = host::NSTimer::scheduledTimer(c->interval, delegate, host::sel_registerName("drawView:"), nullptr, true);
  }
  void TearDown() override {
    loop.reset(host::RunLoop::Clock::Virtual);  // invalidates the timer, which lets the delegate go
    delegate->release();
    qvtest::SceneTest::TearDown();
  }
  // One interval of the loop: exactly one tick.
  void tick() {
    const std::uint64_t before = timer->fire_count();
    loop.run_for(c->interval);
    ASSERT_EQ(timer->fire_count(), before + 1);
  }

  host::RunLoop& loop = host::RunLoop::main();
  qv::shell::WrapCore* delegate = nullptr;
  host::NSTimer* timer = nullptr;
};

}  // namespace

TEST_F(FrameAllocations, TheCounterSeesOperatorNewAndMalloc) {
  qvtest::alloc::Counts counts;
  {
    qvtest::alloc::Counting counting;
    int* volatile n = new int(1);
    delete n;
    void* volatile p = std::malloc(8);
    std::free(p);
    counts = counting.counts();
  }
  EXPECT_EQ(counts.allocations, 2);
  EXPECT_EQ(counts.frees, 2);
}

TEST_F(FrameAllocations, TimerTicksAllocateOnlyTheSquaresTwoBuffers) {
  struct Row {
    int day;
    std::int64_t per_tick;  // allocations, and as many frees
  };
  const Row rows[] = {{1, 0}, {6, 2}};
  // Frames stay in the layer, whose storage is reused from the layout's frame on.
  host::set_presenter(nullptr);
  for (const Row& r : rows) {
    SCOPED_TRACE("day " + std::to_string(r.day));
    set_day(r.day);
    layout();
    tick();  // the first tick wraps the timer in its proxy, once for the process
    const std::int64_t ticks = c->ticks;
    qvtest::alloc::DriverMarker driver;
    for (int i = 0; i < 100; ++i) {
      qvtest::alloc::Counting counting;
      tick();
      const qvtest::alloc::Counts counts = counting.counts();
      EXPECT_EQ(counts.allocations, r.per_tick) << "tick " << i;
      EXPECT_EQ(counts.frees, r.per_tick) << "tick " << i;
    }
    EXPECT_EQ(c->ticks, ticks + 100) << "every tick drew a frame";
  }
}

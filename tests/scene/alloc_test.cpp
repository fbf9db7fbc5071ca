// Heap allocations of whole frames: none in a weekday frame; in a weekend frame only the two
// buffers of the background square, freed within the frame. The driver's own are counted apart.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "alloc_count.hpp"
#include "host/display/presenter.hpp"
#include "scene_fixture.hpp"

namespace {

class FrameAllocations : public qvtest::SceneTest {};

// Allocations of one frame each, 100 frames in a row.
std::vector<qvtest::alloc::Counts> per_frame(const std::function<void()>& draw) {
  std::vector<qvtest::alloc::Counts> out;
  out.reserve(100);
  qvtest::alloc::DriverMarker driver;
  for (int i = 0; i < 100; ++i) {
    qvtest::alloc::Counting counting;
    draw();
    out.push_back(counting.counts());
  }
  return out;
}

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

TEST_F(FrameAllocations, WeekdayFramesAllocateNothing) {
  // Frames stay in the layer, whose storage is reused from the layout's frame on.
  host::display::set_presenter(nullptr);
  layout();
  const auto counts = per_frame([&] { draw(); });
  for (std::size_t i = 0; i < counts.size(); ++i) {
    EXPECT_EQ(counts[i].allocations, 0) << "frame " << i;
    EXPECT_EQ(counts[i].frees, 0) << "frame " << i;
  }
  EXPECT_EQ(c->ticks, 101);
}

TEST_F(FrameAllocations, WeekendFramesAllocateOnlyTheSquaresTwoBuffers) {
  host::display::set_presenter(nullptr);
  set_day(6);
  layout();
  const auto counts = per_frame([&] { draw(); });
  for (std::size_t i = 0; i < counts.size(); ++i) {
    EXPECT_EQ(counts[i].allocations, 2) << "frame " << i;
    EXPECT_EQ(counts[i].frees, 2) << "frame " << i;
  }
}

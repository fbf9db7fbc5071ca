// A flood of memory warnings (SIGUSR1 sent as fast as one process can) during a real-time run:
// the frames go on at 24 a second, and a SIGTERM at the end of it still ends the run at once.
// Measured from the program's frame log (QV_FRAME_LOG: the monotonic time of each frame).
#include <gtest/gtest.h>
#include <signal.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <fstream>
#include <thread>
#include <vector>

#include "support/app_support.hpp"

namespace {

std::int64_t monotonic_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

std::vector<std::int64_t> frame_times(const std::string& log) {
  std::vector<std::int64_t> times;
  std::ifstream in(log);
  for (std::int64_t t; in >> t;) times.push_back(t);
  return times;
}

}  // namespace

TEST(SignalFlood, FramesGoOnThroughATwoSecondFloodAndTerminateEndsTheRunAtOnce) {
  const std::string dir = qvtest::make_temp_dir("qv-flood"), log = dir + "/frames.log";
  qvtest::Running app({"--headless", "--date", "2026-12-21"}, {{"QV_FRAME_LOG", log}});
  ASSERT_TRUE(app.wait_for_line("drawView: ticks 6")) << app.err();

  std::atomic<bool> done{false};
  std::atomic<long> sent{0};
  const std::int64_t flood_start = monotonic_ns();
  std::thread flood([&] {
    while (!done) {
      kill(app.pid(), SIGUSR1);
      ++sent;
    }
  });
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const std::int64_t term = monotonic_ns();
  kill(app.pid(), SIGTERM);  // in the middle of the flood
  done = true;
  flood.join();
  EXPECT_EQ(app.wait_exit(10), 0) << app.err();
  const std::int64_t ended = monotonic_ns();

  const std::vector<std::int64_t> t = frame_times(log);
  std::vector<std::int64_t> during;
  std::copy_if(t.begin(), t.end(), std::back_inserter(during),
               [&](std::int64_t f) { return f >= flood_start && f <= term; });
  // 48 frames in two seconds; a loaded machine may lose a few, a stalled loop loses them all.
  EXPECT_GE(during.size(), 36u) << sent << " signals sent";
  std::int64_t longest = 0;
  for (std::size_t i = 1; i < during.size(); ++i) longest = std::max(longest, during[i] - during[i - 1]);
  EXPECT_LT(longest, 250'000'000) << "the longest wait between frames in the flood, ns";
  // Frames go on until the stop is seen, so the last one says when that was.
  ASSERT_FALSE(t.empty());
  EXPECT_LT(t.back() - term, 100'000'000) << "frames for this long (ns) after SIGTERM";
  EXPECT_LT(ended - term, 2'000'000'000) << "the process took this long (ns) to end";
  const auto trace = app.trace();
  const auto warnings = std::count(trace.begin(), trace.end(), "applicationDidReceiveMemoryWarning:");
  EXPECT_GE(warnings, 1);
  EXPECT_LT(warnings, sent / 100) << "warnings are coalesced, not one per signal";
}

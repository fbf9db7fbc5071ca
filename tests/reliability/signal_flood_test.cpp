// A flood of memory warnings (SIGUSR1 sent as fast as one process can) during a real-time run:
// the frames go on at 24 a second, and a SIGTERM at the end of it still ends the run at once: no
// more than the frame being drawn comes after it, and the run ends itself, not the stop's grace.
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
  kill(app.pid(), SIGTERM);                  // in the middle of the flood
  const std::int64_t term = monotonic_ns();  // the signal waits for the program from here on
  done = true;
  flood.join();
  EXPECT_EQ(app.wait_exit(60), 0) << app.err();

  const std::vector<std::int64_t> t = frame_times(log);
  std::vector<std::int64_t> during;
  std::copy_if(t.begin(), t.end(), std::back_inserter(during),
               [&](std::int64_t f) { return f >= flood_start && f <= term; });
  // 48 frames in two seconds; a loaded machine may lose a few, a stalled loop loses them all.
  EXPECT_GE(during.size(), 36u) << sent << " signals sent";
  std::int64_t longest = 0;
  for (std::size_t i = 1; i < during.size(); ++i) longest = std::max(longest, during[i] - during[i - 1]);
  EXPECT_LT(longest, 250'000'000) << "the longest wait between frames in the flood, ns";
  // Frames go on until the stop is seen: after the signal, at most the one being drawn as it came.
  ASSERT_FALSE(t.empty());
  EXPECT_LE(std::count_if(t.begin(), t.end(), [&](std::int64_t f) { return f > term; }), 1) << "frames after SIGTERM";
  // A stop the run did not answer is ended by the grace, with its own line.
  EXPECT_EQ(app.err().find("did not end in time"), std::string::npos) << app.err();
  const auto trace = app.trace();
  const auto warnings = std::count(trace.begin(), trace.end(), "applicationDidReceiveMemoryWarning:");
  EXPECT_GE(warnings, 1);
  EXPECT_LT(warnings, sent / 100) << "warnings are coalesced, not one per signal";
}

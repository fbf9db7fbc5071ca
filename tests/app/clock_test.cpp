// The calendar clock of a whole run: started at a chosen moment, it crosses midnight with the
// run's frames, the same on every run and in every time zone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "painting/emblem.hpp"
#include "support/app_support.hpp"
#include "support/png.hpp"

TEST(RunClock, AHeadlessRunStartedBeforeMidnightTurnsToTheWeekendOnTheFrameThatReachesIt) {
  constexpr int frames = 48;
  // 2026-12-18 is a Friday: one second before Saturday, 24 frames at 24 frames a second.
  std::vector<std::string> bytes[2];
  const char* zones[] = {"Europe/Berlin", "America/New_York"};
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(zones[run]);
    const std::string out = qvtest::make_temp_dir("qv-midnight");
    auto res = qvtest::run_quorvelle(
        {"--headless", "--frames", std::to_string(frames), "--output", out, "--date", "2026-12-18T23:59:59"},
        {{"TZ", zones[run]}});
    ASSERT_EQ(res.exit_code, 0) << res.err;
    const std::vector<std::string> names = qvtest::frame_files(out);
    ASSERT_EQ(names.size(), std::size_t{frames});
    for (int i = 0; i < frames; ++i) {
      const std::string path = out + "/" + names[std::size_t(i)];
      bytes[run].push_back(qvtest::read_file(path));
      host::Frame f;
      ASSERT_TRUE(qvtest::read_png(path, f));
      // The weekday scene stands on black, the weekend's on the emblem's ground.
      const bool weekend = qvtest::near(f.pixel(0, 0), qv::psi_background_color);
      EXPECT_EQ(weekend, i >= 24) << "frame " << i << " " << qvtest::hex(f.pixel(0, 0));
    }
  }
  EXPECT_TRUE(bytes[0] == bytes[1]) << "two runs from the same moment differ";
}

TEST(RunClock, ALocalTimeTheClocksSkipOrRepeatIsRefused) {
  struct Row {
    const char* date;
    std::string message;
  };
  const Row rows[] = {
      {"2026-03-29T02:30",
       "quorvelle: --date: '2026-03-29T02:30' is not a local time in TZ=Europe/Berlin: the clocks "
       "skip it that day (see --help)\n"},
      {"2026-10-25T02:30:00",
       "quorvelle: --date: '2026-10-25T02:30:00' is ambiguous in TZ=Europe/Berlin: the clocks "
       "pass it twice that day (see --help)\n"},
  };
  for (const Row& r : rows) {
    const std::string out = qvtest::make_temp_dir("qv-dst");
    auto res = qvtest::run_quorvelle({"--headless", "--frames", "2", "--output", out + "/f", "--date", r.date},
                                     {{"TZ", "Europe/Berlin"}});
    EXPECT_EQ(res.exit_code, 64) << r.date;
    EXPECT_EQ(res.err, r.message);
    EXPECT_TRUE(qvtest::names_in(out).empty()) << "a refused run made its output folder";
  }
}

// The run's own report on standard error, on a clock of the test's: the status line's redraws
// and its clearing, and the --fps lines.
#include "host/desktop/run_report.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/support.hpp"

namespace {

class Report : public ::testing::Test {
protected:
  void SetUp() override { file = std::tmpfile(); }
  void TearDown() override { std::fclose(file); }
  std::string written() {
    std::fflush(file);
    std::rewind(file);
    std::string s;
    for (int c; (c = std::fgetc(file)) != EOF;) s.push_back(static_cast<char>(c));
    return s;
  }
  // n frames at the given rate, starting at the clock's present time.
  void present(host::RunReport& r, int n, double fps) {
    for (int i = 0; i < n; ++i) {
      r.frame_presented();
      clock += 1.0 / fps;
    }
  }
  std::FILE* file = nullptr;
  double clock = 100.0;
  std::function<double()> now = [this] { return clock; };
};

}  // namespace

TEST_F(Report, TheStatusLineIsRedrawnAtMostFourTimesASecondAndClearedAtTheEnd) {
  {
    host::RunReport r(file, {.progress = true, .fps = false, .total = 1000}, now);
    present(r, 1000, 256.0);  // 3.9 s, on a clock exact in binary
  }
  const std::string out = written();
  const std::size_t draws = qvtest::occurrences(out, "\rquorvelle: ");
  EXPECT_GE(draws, 14u) << out;
  EXPECT_LE(draws, 15u) << out;
  EXPECT_EQ(qvtest::occurrences(out, "\n"), 0u) << "the status line never adds a line";
  EXPECT_NE(out.find("\rquorvelle: 65 of 1000 frames, 256.0 fps, 3.7 s left\033[K\r"), std::string::npos) << out;
  EXPECT_EQ(out.substr(out.size() - 4), "\r\033[K") << "cleared at the end";
}

TEST_F(Report, ARunShorterThanOneRedrawShowsNothing) {
  {
    host::RunReport r(file, {.progress = true, .fps = true, .total = 20}, now);
    present(r, 20, 100.0);
  }
  EXPECT_EQ(written(), "");
}

TEST_F(Report, FpsPrintsTheFramesAndTheRateEveryFiveSeconds) {
  host::RunReport r(file, {.progress = false, .fps = true, .total = std::nullopt}, now);
  present(r, 24 * 11, 24.0);  // 11 s at 24 a second
  EXPECT_EQ(written(),
            "quorvelle: 120 frames in 5.0 seconds = 24.000 FPS\n"
            "quorvelle: 120 frames in 5.0 seconds = 24.000 FPS\n");
}

// After a pause or a minimise the interval starts again at the first frame back: the time without
// frames, and the frames of the interval it cut short, are in no line.
TEST_F(Report, AfterAResumeTheFpsIntervalStartsAgain) {
  host::RunReport r(file, {.progress = false, .fps = true, .total = std::nullopt}, now);
  present(r, 24 * 3, 24.0);
  clock += 60;  // paused for a minute
  r.resumed();
  present(r, 60 * 6, 60.0);
  EXPECT_EQ(written(), "quorvelle: 300 frames in 5.0 seconds = 60.000 FPS\n");
}

TEST_F(Report, AnFpsLineTakesTheStatusLineOffFirstAndItComesBack) {
  host::RunReport r(file, {.progress = true, .fps = true, .total = 10000}, now);
  present(r, 24 * 6, 24.0);
  const std::string out = written();
  const auto fps = out.find("quorvelle: 120 frames in 5.0 seconds");
  ASSERT_NE(fps, std::string::npos) << out;
  EXPECT_EQ(out.substr(fps - 4, 4), "\r\033[K") << "the status line is cleared before the line";
  EXPECT_NE(out.find("\rquorvelle: 121 of 10000 frames", fps), std::string::npos) << out;
}

TEST(ReportText, TimeLeftInSecondsThenMinutes) {
  EXPECT_EQ(host::RunReport::progress_text(5, 10, 0.0), "5 of 10 frames");
  EXPECT_EQ(host::RunReport::progress_text(100, 1000, 300.0), "100 of 1000 frames, 300.0 fps, 3.0 s left");
  EXPECT_EQ(host::RunReport::progress_text(0, 200000, 300.0), "0 of 200000 frames, 300.0 fps, 11 min 06 s left");
}

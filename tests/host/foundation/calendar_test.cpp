/*
 * Tests strict parsing of dates and times, weekday numbers, the mapping of local times to
 * instants, and the clock behind local_now(). The overrides set through free functions, like the
 * TZ variable, outlast the call that sets them, so a fixture and a scope object put them back. The
 * running-clock tests hand over a lambda that reads a local elapsed variable, so time moves by
 * assignment and not by waiting.
 */
#include "host/foundation/calendar.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

using namespace host::calendar;

namespace {

// Sets TZ for one test and restores it after.
class TzScope {
public:
  explicit TzScope(const char* tz) {
    // Copied into a string because the pointer from getenv may not survive the setenv below.
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", tz, 1);
    // Makes the C library take up the new TZ at once.
    tzset();
  }
  ~TzScope() {
    // A variable that was unset is removed again, since an empty TZ is not the same as none.
    if (old_)
      setenv("TZ", old_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

private:
  std::optional<std::string> old_;
};

class Calendar : public ::testing::Test {
protected:
  // Clears process-wide overrides that would leak into the next test. The running clock may also
  // hold a lambda that refers to a local of the test body just ended.
  void TearDown() override {
    set_date(std::nullopt);
    set_fixed_time(std::nullopt);
    set_running_clock(std::nullopt);
  }
};

}  // namespace

TEST_F(Calendar, ParsesRealDatesOnly) {
  struct Row {
    const char* text;
    std::optional<Date> want;
  };
  // 1900 divides by 100 but not by 400, so it has no 29 February, while 2000 has one. The
  // malformed rows hold the parser to exact widths, digits without a sign, and no trailing text.
  const Row rows[] = {
      {"2024-02-29", Date{2024, 2, 29}},  {"2000-02-29", Date{2000, 2, 29}},
      {"0001-01-01", Date{1, 1, 1}},      {"1900-02-29", std::nullopt},
      {"2023-02-29", std::nullopt},       {"2024-13-01", std::nullopt},
      {"2024-04-31", std::nullopt},       {"2024-00-10", std::nullopt},
      {"0000-01-01", std::nullopt},       {"2024-1-05", std::nullopt},
      {"2024/01/05", std::nullopt},       {"2024-01-05x", std::nullopt},
      {"+024-01-05", std::nullopt},       {"", std::nullopt},
      {"9999-12-31", Date{9999, 12, 31}}, {"2024-01/05", std::nullopt},
      {"2024-01-5 ", std::nullopt},
  };
  for (const Row& r : rows) EXPECT_EQ(parse_date(r.text), r.want) << r.text;
}

TEST_F(Calendar, WeekdaysOfKnownDates) {
  EXPECT_EQ(weekday({1970, 1, 1}), 4);   // Thursday
  EXPECT_EQ(weekday({2000, 1, 1}), 6);   // Saturday
  EXPECT_EQ(weekday({2024, 2, 29}), 4);  // Thursday
  EXPECT_EQ(weekday({2024, 3, 3}), 0);   // Sunday
  EXPECT_EQ(weekday({2024, 3, 4}), 1);   // Monday
  // The proleptic calendar at both ends of its range.
  EXPECT_EQ(weekday({1, 1, 1}), 1);       // Monday
  EXPECT_EQ(weekday({9999, 12, 31}), 5);  // Friday
}

TEST_F(Calendar, ParsesTimesOfADayOnly) {
  struct Row {
    const char* text;
    std::optional<TimeOfDay> want;
  };
  const Row rows[] = {
      {"23:59", TimeOfDay{23, 59, 0}}, {"00:00:00", TimeOfDay{0, 0, 0}}, {"23:59:59", TimeOfDay{23, 59, 59}},
      {"24:00", std::nullopt},         {"12:60", std::nullopt},          {"12:30:60", std::nullopt},
      {"1:30", std::nullopt},          {"12-30", std::nullopt},          {"12:30:5", std::nullopt},
      {"12:30:", std::nullopt},        {"12:30.05", std::nullopt},       {"+1:30", std::nullopt},
  };
  for (const Row& r : rows) EXPECT_EQ(parse_time(r.text), r.want) << r.text;
}

TEST_F(Calendar, ALocalTimeIsMetOnceNeverOrTwice) {
  using Fit = LocalInstant::Fit;
  struct Row {
    Date date;
    TimeOfDay time;
    Fit fit;
    std::time_t at;  // for Once
  };
  // Central Europe: the clocks skip 02:00-03:00 on 2026-03-29 and pass 02:00-03:00 twice on
  // 2026-10-25. The zone both from the time zone database and as a POSIX rule of its own.
  const Row berlin[] = {
      {{2026, 3, 29}, {1, 59, 59}, Fit::Once, 1774745999},
      {{2026, 3, 29}, {2, 0, 0}, Fit::Never, 0},
      {{2026, 3, 29}, {2, 30, 0}, Fit::Never, 0},
      {{2026, 3, 29}, {3, 0, 0}, Fit::Once, 1774746000},
      {{2026, 10, 25}, {2, 30, 0}, Fit::Twice, 0},
      {{2026, 10, 25}, {3, 0, 0}, Fit::Once, 1792893600},
      {{2026, 12, 18}, {23, 59, 59}, Fit::Once, 1797634799},
  };
  // POSIX offsets count westwards, so CET-1 is one hour ahead of UTC. M3.5.0 is the last Sunday of
  // March, at 02:00 by default, and M10.5.0/3 the last Sunday of October at 03:00.
  for (const char* zone : {"Europe/Berlin", "CET-1CEST,M3.5.0,M10.5.0/3"}) {
    TzScope tz(zone);
    for (const Row& r : berlin) {
      const LocalInstant got = local_instant(r.date, r.time);
      EXPECT_EQ(got.fit, r.fit) << zone << " " << r.date.month << "-" << r.date.day << " " << r.time.hour;
      // The zeros in the Never and Twice rows are not compared. Across the spring gap, 01:59:59
      // and 03:00:00 are adjacent instants, 1774745999 and 1774746000.
      if (r.fit == Fit::Once) {
        EXPECT_EQ(got.at, r.at) << zone;
      }
    }
  }
  TzScope tz("UTC0");
  EXPECT_EQ(local_instant({1, 1, 1}, {0, 0, 0}).at, std::time_t{-62135596800});
  EXPECT_EQ(local_instant({9999, 12, 31}, {23, 59, 59}).at, std::time_t{253402300799});
  // The same wall time that Berlin skips exists once in UTC, so the answer depends on the zone.
  EXPECT_EQ(local_instant({2026, 3, 29}, {2, 30, 0}).fit, Fit::Once);
}

TEST_F(Calendar, ARunningClockReachesTheNextDayOnTime) {
  TzScope tz("UTC0");
  double elapsed = 0;
  set_running_clock(RunningClock{1797638399, [&elapsed] { return elapsed; }});  // Friday 23:59:59
  EXPECT_EQ(local_now().tm_wday, 5);
  // A partial second must not round up to Saturday.
  elapsed = 0.99;
  EXPECT_EQ(local_now().tm_wday, 5);
  // Twenty-four frame intervals of 1/24 s summed fall a hair short of the second they make.
  elapsed = 0;
  for (int i = 0; i < 24; ++i) elapsed += 1.0 / 24;
  // Guards the premise: the sum really is below 1.0, yet the clock must read midnight. Plain
  // truncation would still give 23:59:59.
  ASSERT_LT(elapsed, 1.0);
  const std::tm t = local_now();
  EXPECT_EQ(t.tm_wday, 6);
  EXPECT_EQ(t.tm_hour, 0);
  EXPECT_EQ(t.tm_sec, 0);
  // Friday 23:59:59 plus two whole days is Sunday 23:59:59, weekday 0.
  elapsed = 86400.0 * 2;
  EXPECT_EQ(local_now().tm_wday, 0);
}

TEST_F(Calendar, LocalTimeHonoursTz) {
  // 2024-03-03 23:30 UTC is Sunday in London and already Monday in Tokyo.
  set_fixed_time(std::time_t{1709508600});
  {
    TzScope tz("UTC0");
    EXPECT_EQ(local_now().tm_wday, 0);
    EXPECT_EQ(local_now().tm_hour, 23);
  }
  {
    // JST-9 is nine hours ahead of UTC, so Sunday 23:30 becomes Monday 08:30.
    TzScope tz("JST-9");
    EXPECT_EQ(local_now().tm_wday, 1);
    EXPECT_EQ(local_now().tm_hour, 8);
  }
}

TEST_F(Calendar, AChosenDateKeepsTheTimeOfDay) {
  TzScope tz("UTC0");
  set_fixed_time(std::time_t{1709508600});  // Sunday 23:30
  set_date(Date{2024, 3, 9});               // a Saturday
  std::tm t = local_now();
  EXPECT_EQ(t.tm_wday, 6);
  // tm_year counts from 1900 and tm_mon from 0. tm_yday also counts from 0: 31 + 29 + 9 - 1 = 68.
  EXPECT_EQ(t.tm_year, 124);
  EXPECT_EQ(t.tm_mon, 2);
  EXPECT_EQ(t.tm_mday, 9);
  EXPECT_EQ(t.tm_yday, 68);
  EXPECT_EQ(t.tm_hour, 23);
  EXPECT_EQ(t.tm_min, 30);
}

TEST_F(Calendar, ARunInVirtualTimeStartsAtTheRealTimeAndCountsItsOwnSeconds) {
  TzScope tz("UTC0");
  double elapsed = 0;
  // With TZ at UTC the local fields are UTC fields, so timegm turns them back into the seconds
  // they came from.
  const auto reads = [] {
    std::tm t = local_now();
    return timegm(&t);
  };
  // The start time is taken inside start_run_clock, so readings on both sides of the call bound
  // it.
  std::time_t before = std::time(nullptr);
  start_run_clock(std::nullopt, std::nullopt, true, [&elapsed] { return elapsed; });
  std::time_t after = std::time(nullptr);
  elapsed = 86400.0 * 3;  // three days of frames, drawn in no time
  EXPECT_GE(reads(), before + 86400 * 3);
  EXPECT_LE(reads(), after + 86400 * 3);
  // A day given alone stays for the whole run; a real-time run without --date reads the real clock.
  start_run_clock(Date{2026, 12, 19}, std::nullopt, true, [&elapsed] { return elapsed; });
  // 19 December 2026 is a Saturday. elapsed still stands at three days, and the date does not move
  // with it.
  EXPECT_EQ(local_now().tm_wday, 6);
  start_run_clock(std::nullopt, std::nullopt, false, [&elapsed] { return elapsed; });
  before = std::time(nullptr);
  const std::time_t real = reads();
  after = std::time(nullptr);
  EXPECT_GE(real, before);
  EXPECT_LE(real, after);
}

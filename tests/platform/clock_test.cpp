/*
 * Checks that local_weekday counts from Sunday as 0 to Saturday as 6, taking the day from the
 * calendar's set date, from the test setter when that holds a value, or else from the system's
 * local time.
 */
#include "platform/clock.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "host/foundation/calendar.hpp"

TEST(Clock, LocalWeekdayFollowsTheCalendarClockAndTheTestSetter) {
  host::calendar::set_date(host::calendar::Date{2024, 3, 9});  // Saturday
  EXPECT_EQ(qv::Clock::local_weekday(), 6);
  host::calendar::set_date(host::calendar::Date{2024, 3, 11});  // Monday
  EXPECT_EQ(qv::Clock::local_weekday(), 1);
  qv::Clock::set_weekday_for_testing(0);
  EXPECT_EQ(qv::Clock::local_weekday(), 0);
  // Both overrides are cleared, so the last check compares with the real local day.
  qv::Clock::set_weekday_for_testing(std::nullopt);
  host::calendar::set_date(std::nullopt);
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  EXPECT_EQ(qv::Clock::local_weekday(), tm.tm_wday);
}

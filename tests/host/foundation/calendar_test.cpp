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
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~TzScope() {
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
  void TearDown() override {
    set_date(std::nullopt);
    set_fixed_time(std::nullopt);
  }
};

}  // namespace

TEST_F(Calendar, ParsesRealDatesOnly) {
  struct Row {
    const char* text;
    std::optional<Date> want;
  };
  const Row rows[] = {
      {"2024-02-29", Date{2024, 2, 29}}, {"2000-02-29", Date{2000, 2, 29}},
      {"0001-01-01", Date{1, 1, 1}},     {"1900-02-29", std::nullopt},
      {"2023-02-29", std::nullopt},      {"2024-13-01", std::nullopt},
      {"2024-04-31", std::nullopt},      {"2024-00-10", std::nullopt},
      {"0000-01-01", std::nullopt},      {"2024-1-05", std::nullopt},
      {"2024/01/05", std::nullopt},      {"2024-01-05x", std::nullopt},
      {"+024-01-05", std::nullopt},      {"", std::nullopt},
  };
  for (const Row& r : rows) EXPECT_EQ(parse_date(r.text), r.want) << r.text;
}

TEST_F(Calendar, WeekdaysOfKnownDates) {
  EXPECT_EQ(weekday({1970, 1, 1}), 4);   // Thursday
  EXPECT_EQ(weekday({2000, 1, 1}), 6);   // Saturday
  EXPECT_EQ(weekday({2024, 2, 29}), 4);  // Thursday
  EXPECT_EQ(weekday({2024, 3, 3}), 0);   // Sunday
  EXPECT_EQ(weekday({2024, 3, 4}), 1);   // Monday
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
  EXPECT_EQ(t.tm_year, 124);
  EXPECT_EQ(t.tm_mon, 2);
  EXPECT_EQ(t.tm_mday, 9);
  EXPECT_EQ(t.tm_yday, 68);
  EXPECT_EQ(t.tm_hour, 23);
  EXPECT_EQ(t.tm_min, 30);
}

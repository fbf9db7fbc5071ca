// The calendar clock: the local date and time as the C library reports it (time, localtime_r,
// so TZ is honoured), with the date replaced by a chosen day when one is set (--date), or a
// fixed instant in tests.
#pragma once

#include <ctime>
#include <optional>
#include <string_view>

namespace host::calendar {

struct Date {
  int year = 1970, month = 1, day = 1;  // month 1-12, day 1-31
  friend bool operator==(const Date&, const Date&) = default;
};

// A real date of the Gregorian calendar, years 1 to 9999.
bool valid(const Date& d) noexcept;
// "YYYY-MM-DD", exactly ten characters; nothing when the text is not a valid date.
std::optional<Date> parse_date(std::string_view text);
// 0 = Sunday ... 6 = Saturday.
int weekday(const Date& d) noexcept;

// Local calendar time now. With a date set, that day with the current time of day (tm_wday and
// tm_yday follow the day); with a fixed instant, that instant in local time.
std::tm local_now();

// The day that local_now reports from now on; nothing for the real day.
void set_date(std::optional<Date> d);
// An instant (seconds since the epoch) that local_now reports instead of the current one.
void set_fixed_time(std::optional<std::time_t> t);

}  // namespace host::calendar

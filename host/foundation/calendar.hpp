// The calendar clock: the local date and time as the C library reports it (localtime_r, so TZ is
// honoured). It reads the real time, or a day chosen for the whole run (--date YYYY-MM-DD), or a
// moment that then runs with the run's own time (--date ...THH:MM), or a fixed instant in tests.
#pragma once

#include <ctime>
#include <functional>
#include <optional>
#include <string_view>

namespace host::calendar {

struct Date {
  int year = 1970, month = 1, day = 1;  // month 1-12, day 1-31
  friend bool operator==(const Date&, const Date&) = default;
};

struct TimeOfDay {
  int hour = 0, minute = 0, second = 0;  // 0-23, 0-59, 0-59
  friend bool operator==(const TimeOfDay&, const TimeOfDay&) = default;
};

// A real date of the proleptic Gregorian calendar, years 1 to 9999.
bool valid(const Date& d) noexcept;
// "YYYY-MM-DD", exactly ten characters; nothing when the text is not a valid date.
std::optional<Date> parse_date(std::string_view text);
// "HH:MM" or "HH:MM:SS", two digits each; nothing when it is not a time of a day (no leap second).
std::optional<TimeOfDay> parse_time(std::string_view text);
// 0 = Sunday ... 6 = Saturday.
int weekday(const Date& d) noexcept;

// Where a local date and time falls in the time line of TZ: once, never (the clocks skip it, as
// when daylight saving starts) or twice (the clocks go back over it).
struct LocalInstant {
  enum class Fit { Once, Never, Twice };
  Fit fit = Fit::Once;
  std::time_t at = 0;  // for Once: seconds since the epoch
};
LocalInstant local_instant(const Date& d, const TimeOfDay& t);

// Reads the time zone (TZ, else /etc/localtime) the first time, under a deadline: a zone file
// that never opens or never ends (a FIFO with no writer) ends the process with a line and status 1.
// local_instant and local_now call it; start-up calls it to meet such a file before drawing.
void load_time_zone();

// Local calendar time now. With a date set, that day with the current time of day (tm_wday and
// tm_yday follow the day); with a running clock, its start plus the seconds it has run; with a
// fixed instant, that instant in local time.
std::tm local_now();

// The day that local_now reports from now on; nothing for the real day.
void set_date(std::optional<Date> d);
// An instant (seconds since the epoch) that local_now reports instead of the current one.
void set_fixed_time(std::optional<std::time_t> t);

// A clock that starts at an instant and runs with the run: elapsed gives the run's seconds (real
// or virtual). A moment reached within a microsecond counts as reached, so that frame times
// summed from the frame interval land on the second they stand for.
struct RunningClock {
  std::time_t start = 0;
  std::function<double()> elapsed;
};
void set_running_clock(std::optional<RunningClock> clock);

// The clock of a run: a day pinned for the whole run, or a moment that then runs with the run's
// seconds (elapsed), or with neither in virtual time the real start running with them, so that
// frame-exact runs do not depend on how fast the machine draws; else the real time.
void start_run_clock(std::optional<Date> day, std::optional<std::time_t> moment, bool virtual_time,
                     std::function<double()> elapsed);

}  // namespace host::calendar

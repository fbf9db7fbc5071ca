/*
 * Parses dates and times, turns local time into epoch seconds, and supplies the current local
 * time, which a run can override. local_now takes its moment from the fixed time, else the running
 * clock, else the system clock, and then lays the overriding date over it. The zone is loaded
 * before local time is worked out.
 */
#include "host/foundation/calendar.hpp"

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

#include "host/base/ending.hpp"
#include "host/base/printable.hpp"

namespace host::calendar {

namespace {
std::optional<Date> g_date;
std::optional<std::time_t> g_fixed;
std::optional<RunningClock> g_running;

// The zone the C library reads, as the user would name it.
std::string time_zone_name() {
  const char* tz = std::getenv("TZ");
  return tz ? "TZ=" + printable(tz) : std::string("/etc/localtime");
}

std::chrono::year_month_day ymd_of(const Date& d) noexcept {
  return {std::chrono::year{d.year}, std::chrono::month{static_cast<unsigned>(d.month)},
          std::chrono::day{static_cast<unsigned>(d.day)}};
}

// Exactly n decimal digits from text[from]: no sign, no blank.
bool digits(std::string_view text, std::size_t from, std::size_t n, int& out) noexcept {
  // from_chars alone would accept a minus sign or stop early at a non-digit, hence the check of
  // each character.
  if (text.size() < from + n) return false;
  const char* first = text.data() + from;
  for (std::size_t i = 0; i < n; ++i)
    if (first[i] < '0' || first[i] > '9') return false;
  return std::from_chars(first, first + n, out).ptr == first + n;
}

// The local fields as seconds since the epoch, read as if they were UTC.
std::time_t as_utc(const Date& d, const TimeOfDay& t) noexcept {
  const auto days = std::chrono::sys_days{ymd_of(d)}.time_since_epoch().count();
  // For 1970-01-02 01:00:00 this is 86400 + 3600 = 90000.
  return std::time_t{days} * 86400 + std::time_t{t.hour} * 3600 + std::time_t{t.minute} * 60 + t.second;
}

// Seconds east of UTC in force at t, so local fields minus this offset give the instant.
long offset_at(std::time_t t) noexcept {
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm.tm_gmtoff;
}
}  // namespace

void load_time_zone() {
  static bool loaded = false;
  // The zone is read once; a later change of TZ is not picked up here.
  if (loaded) return;
  const ending::Deadline deadline(ending::kLoadSeconds,
                                  "quorvelle: the time zone (" + time_zone_name() + ") was not loaded in " +
                                      ending::shown_seconds(ending::kLoadSeconds),
                                  1);
  tzset();
  loaded = true;
}

bool valid(const Date& d) noexcept { return d.year >= 1 && d.year <= 9999 && ymd_of(d).ok(); }

std::optional<Date> parse_date(std::string_view text) {
  // The length is tested first, which keeps the fixed indexes in range. A text such as 2023-02-29
  // passes the digit checks and is refused by valid().
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  Date d;
  if (!digits(text, 0, 4, d.year) || !digits(text, 5, 2, d.month) || !digits(text, 8, 2, d.day)) return std::nullopt;
  if (!valid(d)) return std::nullopt;
  return d;
}

std::optional<TimeOfDay> parse_time(std::string_view text) {
  if ((text.size() != 5 && text.size() != 8) || text[2] != ':' || (text.size() == 8 && text[5] != ':'))
    return std::nullopt;
  TimeOfDay t;
  if (!digits(text, 0, 2, t.hour) || !digits(text, 3, 2, t.minute)) return std::nullopt;
  if (text.size() == 8 && !digits(text, 6, 2, t.second)) return std::nullopt;
  // A leap second written as 60 is refused.
  if (t.hour > 23 || t.minute > 59 || t.second > 59) return std::nullopt;
  return t;
}

int weekday(const Date& d) noexcept {
  return static_cast<int>(std::chrono::weekday{std::chrono::sys_days{ymd_of(d)}}.c_encoding());
}

LocalInstant local_instant(const Date& d, const TimeOfDay& t) {
  // The offsets in force a day around the moment: a change of offset within them is the only way
  // a local time can be missed or met twice.
  load_time_zone();
  const std::time_t fields = as_utc(d, t);
  // Each distinct offset is tried and kept only if it really holds at the instant it yields. Say
  // clocks go from +3600 to +7200 at 02:00: 02:30 gives 01:30 UTC, where +7200 holds, or 00:30
  // UTC, where +3600 holds, so neither fits. When they go back at 03:00, both fit and 02:30 occurs
  // twice.
  const std::array<long, 3> offsets{offset_at(fields - 86400), offset_at(fields), offset_at(fields + 86400)};
  LocalInstant r{LocalInstant::Fit::Never, 0};
  int found = 0;
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    bool seen = false;
    // On a day without a change all three offsets are equal and must count as one match.
    for (std::size_t j = 0; j < i; ++j) seen = seen || offsets[j] == offsets[i];
    const std::time_t at = fields - offsets[i];
    if (seen || offset_at(at) != offsets[i]) continue;
    // Of two matches the earlier instant is kept; with none, at stays 0.
    if (found++ == 0 || at < r.at) r.at = at;
  }
  r.fit = found == 0 ? LocalInstant::Fit::Never : found == 1 ? LocalInstant::Fit::Once : LocalInstant::Fit::Twice;
  return r;
}

std::tm local_now() {
  std::time_t now = 0;
  if (g_fixed) {
    now = *g_fixed;
  } else if (g_running) {
    // The small addition keeps an elapsed time such as 2.9999999 from being floored to 2.
    now = g_running->start + static_cast<std::time_t>(std::floor(g_running->elapsed() + 1e-6));
  } else {
    now = std::time(nullptr);
  }
  load_time_zone();
  std::tm tm{};
  localtime_r(&now, &tm);
  // Only the day fields are replaced; the time of day and zone offset still come from the moment
  // above. The day of the year counts from 0, so 1 March 2024 is 60.
  if (g_date) {
    const auto ymd = ymd_of(*g_date);
    tm.tm_year = g_date->year - 1900;
    tm.tm_mon = g_date->month - 1;
    tm.tm_mday = g_date->day;
    tm.tm_wday = weekday(*g_date);
    tm.tm_yday = static_cast<int>((std::chrono::sys_days{ymd} - std::chrono::sys_days{ymd.year() / 1 / 1}).count());
  }
  return tm;
}

void set_date(std::optional<Date> d) { g_date = d; }

void set_fixed_time(std::optional<std::time_t> t) { g_fixed = t; }

void set_running_clock(std::optional<RunningClock> clock) { g_running = std::move(clock); }

void start_run_clock(std::optional<Date> day, std::optional<std::time_t> moment, bool virtual_time,
                     std::function<double()> elapsed) {
  set_date(day);
  // Virtual time with neither a day nor a moment starts from the present. With a day alone no
  // running clock is set, and the time of day comes from the system clock unless a fixed time is
  // set.
  if (!moment && virtual_time && !day) moment = std::time(nullptr);
  set_running_clock(moment ? std::optional<RunningClock>(RunningClock{*moment, std::move(elapsed)}) : std::nullopt);
}

}  // namespace host::calendar

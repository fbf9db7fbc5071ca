#include "host/foundation/calendar.hpp"

#include <cctype>

namespace host::calendar {

namespace {
std::optional<Date> g_date;
std::optional<std::time_t> g_fixed;

bool leap(int y) noexcept { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(int y, int m) noexcept {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : days[m - 1];
}

int day_of_year(const Date& d) noexcept {
  int n = d.day - 1;
  for (int m = 1; m < d.month; ++m) n += days_in_month(d.year, m);
  return n;
}
}  // namespace

bool valid(const Date& d) noexcept {
  return d.year >= 1 && d.year <= 9999 && d.month >= 1 && d.month <= 12 && d.day >= 1 &&
         d.day <= days_in_month(d.year, d.month);
}

std::optional<Date> parse_date(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  auto number = [&](std::size_t from, std::size_t n, int& out) {
    out = 0;
    for (std::size_t i = from; i < from + n; ++i) {
      if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
      out = out * 10 + (text[i] - '0');
    }
    return true;
  };
  Date d;
  if (!number(0, 4, d.year) || !number(5, 2, d.month) || !number(8, 2, d.day)) return std::nullopt;
  if (!valid(d)) return std::nullopt;
  return d;
}

int weekday(const Date& d) noexcept {
  // Sakamoto's method, proleptic Gregorian calendar.
  static const int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  int y = d.month < 3 ? d.year - 1 : d.year;
  return (y + y / 4 - y / 100 + y / 400 + t[d.month - 1] + d.day) % 7;
}

std::tm local_now() {
  std::time_t now = g_fixed ? *g_fixed : std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  if (g_date) {
    tm.tm_year = g_date->year - 1900;
    tm.tm_mon = g_date->month - 1;
    tm.tm_mday = g_date->day;
    tm.tm_wday = weekday(*g_date);
    tm.tm_yday = day_of_year(*g_date);
  }
  return tm;
}

void set_date(std::optional<Date> d) { g_date = d; }

void set_fixed_time(std::optional<std::time_t> t) { g_fixed = t; }

}  // namespace host::calendar

// The calendar clock as the frame dispatch reads it.
#pragma once

#include <optional>

namespace qv::Clock {

// The local day of the week, 0 = Sunday ... 6 = Saturday: the C library's current time in local
// time (TZ honoured), or the day that --date gave.
int local_weekday();

// Tests: a day that local_weekday reports instead; nothing for the clock again.
void set_weekday_for_testing(std::optional<int> day);

}  // namespace qv::Clock

// The calendar clock as the frame dispatch reads it.
#pragma once

#include <optional>

namespace qv::Clock {

// The local day of the week, 0 = Sunday ... 6 = Saturday: the calendar clock's time in local time
// (TZ honoured): the real time, the day that --date gave, or the run's time from --date's moment.
int local_weekday();

// Tests: a day that local_weekday reports instead; nothing for the clock again.
void set_weekday_for_testing(std::optional<int> day);

}  // namespace qv::Clock

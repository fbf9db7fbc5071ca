/*
 * Answers the weekday from a process-wide override when one is set, else from the calendar clock.
 */
#include "platform/clock.hpp"

#include "host/foundation/calendar.hpp"

namespace qv::Clock {

namespace {
std::optional<int> g_weekday;
}

int local_weekday() { return g_weekday ? *g_weekday : host::calendar::local_now().tm_wday; }

void set_weekday_for_testing(std::optional<int> day) { g_weekday = day; }

}  // namespace qv::Clock

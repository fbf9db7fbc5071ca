/*
 * Packs the timespec into one integer, which steady_seconds divides: 2 s and 5 ns give 2000000005.
 */
#include "host/base/clock.hpp"

#include <time.h>

namespace host {

long long monotonic_ns() noexcept {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1'000'000'000LL + ts.tv_nsec;
}

double steady_seconds() noexcept { return static_cast<double>(monotonic_ns()) / 1e9; }

}  // namespace host

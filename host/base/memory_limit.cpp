/*
 * Reads the soft address-space limit afresh at each call; a failed getrlimit counts as no limit.
 */
#include "host/base/memory_limit.hpp"

#include <sys/resource.h>

namespace host {

std::string out_of_memory_text() {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return "out of memory";
  // Bytes to whole MiB, rounded down: 2147483648 >> 20 gives 2048.
  return "out of memory under the address-space limit of " + std::to_string(limit.rlim_cur >> 20) + " MiB (ulimit -v)";
}

bool address_space_limited() {
  rlimit limit{};
  return getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
}

}  // namespace host

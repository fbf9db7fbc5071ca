#include "platform/shell/trace.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qv::shell {

bool tracing() noexcept {
  static const bool on = [] {
    // "0" means off, as it does for most switches in the environment.
    const char* v = std::getenv("QV_TRACE");
    return v && *v && std::strcmp(v, "0") != 0;
  }();
  return on;
}

void trace(const std::string& line) {
  if (!tracing()) return;
  std::fprintf(stderr, "quorvelle: trace: %s\n", line.c_str());
  std::fflush(stderr);
}

}  // namespace qv::shell

// The boundary of every callback from the platform into the system: an error that escapes it
// ends the process with the fatal-error line and status 2.
#pragma once

#include <cstdio>
#include <exception>
#include <string>
#include <utility>

#include "graphics/errors.hpp"
#include "host/base/ending.hpp"

namespace qv {

// No destructors: GL and window objects may be mid-use when a callback fails. The whole frames
// written stay; the frames in flight go.
[[noreturn]] inline void end_on_fatal_error(const std::exception& e) noexcept {
  std::fflush(stdout);
  std::string line;
  try {
    line = fatal_error_line(e);
  } catch (...) {  // too little memory even for the line: the error was that
  }
  host::ending::end_now(line.empty() ? "Fatal error: exception Out_of_memory" : line.c_str(), 2, false);
}

template <class F>
void callback_boundary(F&& f) noexcept {
  try {
    std::forward<F>(f)();
  } catch (const std::exception& e) {
    end_on_fatal_error(e);
  } catch (...) {
    end_on_fatal_error(Failure("unknown exception"));
  }
}

}  // namespace qv

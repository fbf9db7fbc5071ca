// The boundary of every callback from the platform into the system: an error that escapes it
// ends the process with the fatal-error line.
#pragma once

#include <exception>
#include <utility>

#include "graphics/errors.hpp"
#include "host/base/exit_cleanup.hpp"

namespace qv {

template <class F>
void callback_boundary(F&& f) noexcept {
  try {
    std::forward<F>(f)();
  } catch (const std::exception& e) {
    // The process ends without destructors: the temporary files of frames in flight go first.
    host::exit_cleanup::sweep();
    fatal_error(e);
  } catch (...) {
    host::exit_cleanup::sweep();
    fatal_error(Failure("unknown exception"));
  }
}

}  // namespace qv

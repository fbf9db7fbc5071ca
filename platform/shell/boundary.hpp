// The boundary of every callback from the platform into the system: an error that escapes it
// ends the process with the fatal-error line.
#pragma once

#include <exception>
#include <utility>

#include "graphics/errors.hpp"

namespace qv {

template <class F>
void callback_boundary(F&& f) noexcept {
  try {
    std::forward<F>(f)();
  } catch (const std::exception& e) {
    fatal_error(e);
  } catch (...) {
    fatal_error(Failure("unknown exception"));
  }
}

}  // namespace qv

#include "host/display/run_presenter.hpp"

#include <cstdio>

#include "host/display/frame_log.hpp"
#include "host/foundation/run_loop.hpp"

namespace host::display {

bool RunPresenter::finish() {
  const bool finished = targets.finish();
  if (finished && !failed_) return true;
  if (!finished || error_.empty()) error_ = targets.error();
  watcher_.clear();
  std::fprintf(stderr, "quorvelle: %s\n", error_.c_str());
  std::fflush(stderr);
  return false;
}

bool RunPresenter::hand_over(const Frame& frame, bool lent) {
  ++count;
  last_present = RunLoop::main().now();
  const bool kept = lent ? targets.present_lent(frame) : targets.present(frame);
  log_frame_time();
  if (!kept) {
    // Told by finish, at the end of the run.
    failed_ = true;
    error_ = targets.error();
    RunLoop::main().stop(1);
    return false;
  }
  watcher_.frame_presented();
  if (limit && count >= *limit) RunLoop::main().stop(0);
  return true;
}

}  // namespace host::display

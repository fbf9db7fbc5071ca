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
  std::string log_error;
  // A log that is not kept is a run that cannot be measured: it ends as a frame not kept does.
  const bool logged = log_frame_time(&log_error);
  if (!kept || !logged) {
    // Told by finish, at the end of the run.
    failed_ = true;
    error_ = kept ? log_error : targets.error();
    RunLoop::main().stop(1);
    return false;
  }
  watcher_.frame_presented();
  if (limit && count >= *limit) RunLoop::main().stop(0);
  return true;
}

}  // namespace host::display

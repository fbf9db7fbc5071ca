#include "host/writers/run_presenter.hpp"

#include <cstdio>

#include "host/foundation/run_loop.hpp"
#include "host/writers/frame_log.hpp"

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

void RunPresenter::not_kept(const std::string& why) {
  // Told by finish, at the end of the run.
  if (!failed_) error_ = why;
  failed_ = true;
  watcher_.frame_not_kept();
}

void RunPresenter::frame_unavailable(const std::string& why) { not_kept(why); }

bool RunPresenter::hand_over(const Frame& frame, bool lent) {
  ++count;
  last_present = RunLoop::main().now();
  const bool kept = lent ? targets.present_lent(frame) : targets.present(frame);
  std::string log_error;
  // A log that is not kept is a run that cannot be measured: it ends as a frame not kept does.
  const bool logged = log_frame_time(&log_error);
  if (!kept || !logged) {
    not_kept(kept ? log_error : targets.error());
    return false;
  }
  watcher_.frame_presented();
  return true;
}

}  // namespace host::display

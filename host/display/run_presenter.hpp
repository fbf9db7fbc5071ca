// The presenter a run hands every frame to: it counts them, ends a run with a frame count at its
// count, passes each frame on to the run's window, files and stream, and ends the run with status
// 1 when a frame cannot be kept.
#pragma once

#include <cstdint>
#include <optional>

#include "host/display/tee_presenter.hpp"

namespace host::display {

// What the run says about itself while it goes (the status line, --fps): told of every frame,
// and asked to take its line off the screen before a message is written.
class RunWatcher {
public:
  virtual ~RunWatcher() = default;
  virtual void frame_presented() = 0;
  virtual void clear() = 0;
};

class RunPresenter : public Presenter {
public:
  explicit RunPresenter(RunWatcher& watcher) : watcher_(watcher) {}

  TeePresenter targets;
  std::optional<std::uint64_t> limit;
  std::uint64_t count = 0;
  double last_present = 0;

  bool wants_pixels() const override { return targets.wants_pixels(); }
  bool present(const Frame& frame) override { return hand_over(frame, false); }
  bool present_lent(const Frame& frame) override { return hand_over(frame, true); }
  void release_frame() override { targets.release_frame(); }
  bool holds_lent_frame() const override { return targets.holds_lent_frame(); }
  Frame* frame_buffer() override { return targets.frame_buffer(); }

  // Waits for the frame writers, then tells a failure, once: only when every frame in flight has
  // ended is it known which was the first that could not be kept.
  bool finish() override;

private:
  bool hand_over(const Frame& frame, bool lent);

  RunWatcher& watcher_;
  bool failed_ = false;
};

}  // namespace host::display

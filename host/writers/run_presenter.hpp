// The presenter a run hands every frame to: it counts them, passes each frame on to the run's
// window, files and stream, and tells the run of each frame and of one that cannot be kept; the
// run decides when it ends.
#pragma once

#include <cstdint>

#include "host/writers/tee_presenter.hpp"

namespace host::display {

// What the run learns of its frames while it goes: told of every frame, of a frame that could not
// be kept (the first such is what finish() tells), and asked to take its status line off the
// screen before a message is written.
class RunWatcher {
public:
  virtual ~RunWatcher() = default;
  virtual void frame_presented() = 0;
  virtual void frame_not_kept() = 0;
  virtual void clear() = 0;
};

class RunPresenter : public Presenter {
public:
  explicit RunPresenter(RunWatcher& watcher) : watcher_(watcher) {}

  TeePresenter targets;
  std::uint64_t count = 0;
  double last_present = 0;

  bool wants_pixels() const override { return targets.wants_pixels(); }
  bool present(const Frame& frame) override { return hand_over(frame, false); }
  bool present_lent(const Frame& frame) override { return hand_over(frame, true); }
  void release_frame() override { targets.release_frame(); }
  bool holds_lent_frame() const override { return targets.holds_lent_frame(); }
  Frame* frame_buffer() override { return targets.frame_buffer(); }
  void frame_unavailable(const std::string& why) override;

  // Waits for the frame writers, then tells a failure, once: only when every frame in flight has
  // ended is it known which was the first that could not be kept.
  bool finish() override;

private:
  bool hand_over(const Frame& frame, bool lent);
  void not_kept(const std::string& why);

  RunWatcher& watcher_;
  bool failed_ = false;
};

}  // namespace host::display

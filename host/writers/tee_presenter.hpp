// Passing each frame on to several presenters: a run's window, PNG files and video stream.
#pragma once

#include <vector>

#include "host/base/presenter.hpp"

namespace host::display {

// Passes each frame on to several presenters, in order; stops at the first that fails.
class TeePresenter : public Presenter {
public:
  void add(Presenter* p) { targets_.push_back(p); }
  bool present(const Frame& frame) override;
  bool present_lent(const Frame& frame) override;
  void release_frame() override;
  bool holds_lent_frame() const override;
  bool wants_pixels() const override;
  // A single target's frame to read into; with several, each needs the frame for itself.
  Frame* frame_buffer() override { return targets_.size() == 1 ? targets_[0]->frame_buffer() : nullptr; }
  // Finishes every one; error() is the first failure's.
  bool finish() override;

private:
  // Hands the frame to each target through show, in order, until one fails.
  bool hand_on(const Frame& frame, bool (Presenter::*show)(const Frame&));

  std::vector<Presenter*> targets_;
};

}  // namespace host::display

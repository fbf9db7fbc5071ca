/*
 * Fans calls out to the targets: a frame stops at the first failure, finish and release reach
 * every target, and a query is true once one target says so.
 */
#include "host/writers/tee_presenter.hpp"

namespace host::display {

bool TeePresenter::wants_pixels() const {
  for (const Presenter* p : targets_)
    if (p->wants_pixels()) return true;
  return false;
}

bool TeePresenter::finish() {
  bool all = true;
  for (Presenter* p : targets_) {
    // finish() comes before the test of all, so an earlier failure never skips a later target's
    // finish.
    if (!p->finish() && all) {
      error_ = p->error();
      all = false;
    }
  }
  return all;
}

bool TeePresenter::hand_on(const Frame& frame, bool (Presenter::*show)(const Frame&)) {
  for (Presenter* p : targets_) {
    // Called through a pointer to a virtual member, so each target's own override runs.
    if (!(p->*show)(frame)) {
      error_ = p->error();
      return false;
    }
  }
  return true;
}

bool TeePresenter::present(const Frame& frame) { return hand_on(frame, &Presenter::present); }

bool TeePresenter::present_lent(const Frame& frame) { return hand_on(frame, &Presenter::present_lent); }

void TeePresenter::release_frame() {
  for (Presenter* p : targets_) p->release_frame();
}

bool TeePresenter::holds_lent_frame() const {
  for (const Presenter* p : targets_)
    if (p->holds_lent_frame()) return true;
  return false;
}

}  // namespace host::display

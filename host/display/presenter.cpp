/*
 * Sends presented frames to one process-wide current presenter, which may be a tee that passes
 * them on to several. The free functions forward to it and still give an answer when none is set.
 * A frame can also be lent, and is then given back through a separate release call.
 */
#include "host/display/presenter.hpp"

#include <fcntl.h>

#include "host/display/frame_log.hpp"
#include "host/display/png_file.hpp"

namespace host::display {

namespace {
Presenter* g_presenter = nullptr;
}  // namespace

void set_presenter(Presenter* p) noexcept { g_presenter = p; }

bool present(const Frame& frame) {
  const bool shown = g_presenter ? g_presenter->present_lent(frame) : true;
  // Logged whether or not the presenter kept the frame.
  log_frame_time();
  return shown;
}

void release_frame() {
  if (g_presenter) g_presenter->release_frame();
}

bool holds_lent_frame() { return g_presenter && g_presenter->holds_lent_frame(); }

bool wants_pixels() { return g_presenter && g_presenter->wants_pixels(); }

bool write_png(const std::string& path, const Frame& frame, std::string* error) {
  return write_png_file(path, O_TRUNC, frame, error) == 0;
}

bool TeePresenter::wants_pixels() const {
  for (const Presenter* p : targets_)
    if (p->wants_pixels()) return true;
  return false;
}

bool TeePresenter::finish() {
  bool all = true;
  for (Presenter* p : targets_) {
    // Every target is finished even after one has failed; the error kept is the first one's.
    if (!p->finish() && all) {
      error_ = p->error();
      all = false;
    }
  }
  return all;
}

bool TeePresenter::hand_on(const Frame& frame, bool (Presenter::*show)(const Frame&)) {
  for (Presenter* p : targets_) {
    // The member pointer still dispatches virtually, so one loop serves both plain and lent
    // frames.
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

// Presenters: where presented frames go. The EAGL context hands each frame to the current one;
// this one for memory (tests) is here, those for numbered PNG files, a video stream and an SDL2
// window are the writers' (host/writers/) and the window's (host/window/).
#pragma once

#include <string>
#include <vector>

#include "host/base/frame.hpp"

namespace host {

class Presenter {
public:
  virtual ~Presenter() = default;
  // False when the frame could not be shown or kept; error() then says why in one line.
  virtual bool present(const Frame& frame) = 0;
  // The same for a frame that stays as it is until release_frame(): the presenter may go on
  // reading it after this returns, and copy it off the presenting thread meanwhile.
  virtual bool present_lent(const Frame& frame) { return present(frame); }
  // The frame last lent is about to be overwritten: returns once nothing reads it any more.
  virtual void release_frame() {}
  // Whether something may still read the frame last lent.
  virtual bool holds_lent_frame() const { return false; }
  // A frame of the presenter's own to read the next frame into, with its rows bottom first, and
  // then hand to present (no copy of it is made); null: the caller reads into its own. Only a
  // presenter that does not want pixels gives one.
  virtual Frame* frame_buffer() { return nullptr; }
  // Whether present wants the frame's rows top first. One that says no (it only counts frames, or
  // reads the rows in either order) may be handed a frame with bottom_up set, which saves the
  // presenting thread a pass over every frame.
  virtual bool wants_pixels() const { return true; }
  // Waits until every frame handed over is kept (written out, shown); false with error() set when
  // one could not be. Called once, when the run ends.
  virtual bool finish() { return true; }
  // No frame can be had at all (the framebuffer is incomplete): why, in one line. The presenter
  // of a run tells the run, which decides how it ends.
  virtual void frame_unavailable(const std::string& why) { error_ = why; }
  const std::string& error() const noexcept { return error_; }

protected:
  std::string error_;
};

// Not owned; null: frames stay in their layers only.
void set_presenter(Presenter* p) noexcept;
// Hands the frame to the current presenter (true when there is none). The frame is lent: it
// must stay as it is until release_frame(), which the EAGL context calls before it reads the next
// frame into the same memory.
bool present(const Frame& frame);
void release_frame();
bool holds_lent_frame();
// The current presenter's frame to read the next frame into, or null (Presenter::frame_buffer).
Frame* frame_buffer();
// Whether the current presenter wants rows top first (false when there is none).
bool wants_pixels();
// Tells the current presenter that no frame can be had, and why (Presenter::frame_unavailable);
// with none, the line goes to standard error.
void frame_unavailable(const std::string& why);

// Keeps a copy of every frame, for tests.
class MemoryPresenter : public Presenter {
public:
  bool present(const Frame& frame) override {
    frames.push_back(frame);
    return true;
  }
  std::vector<Frame> frames;
};

}  // namespace host

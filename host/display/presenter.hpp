// Presenters: where presented frames go. The EAGL context hands each frame to the current one;
// there are presenters for memory (tests), numbered PNG files, and an SDL2 window.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/display/frame.hpp"

namespace host::display {

class Presenter {
public:
  virtual ~Presenter() = default;
  // False when the frame could not be shown or kept; error() then says why in one line.
  virtual bool present(const Frame& frame) = 0;
  // Whether present reads the frame's pixels; one that only counts frames may be handed a frame
  // whose rows are not in order yet.
  virtual bool wants_pixels() const { return true; }
  const std::string& error() const noexcept { return error_; }

protected:
  std::string error_;
};

// Not owned; null: frames stay in their layers only.
void set_presenter(Presenter* p) noexcept;
Presenter* presenter() noexcept;
// Hands the frame to the current presenter (true when there is none).
bool present(const Frame& frame);
// Whether the current presenter reads pixels (false when there is none).
bool wants_pixels();

// Keeps a copy of every frame, for tests.
class MemoryPresenter : public Presenter {
public:
  bool present(const Frame& frame) override {
    frames.push_back(frame);
    return true;
  }
  std::vector<Frame> frames;
};

// Writes frame-00000.png, frame-00001.png ... into a folder. Each file is written under a
// temporary name and renamed, so an interrupted run never leaves a half-written frame.
class PngPresenter : public Presenter {
public:
  explicit PngPresenter(std::string dir) : dir_(std::move(dir)) {}
  // Makes the folder when it is missing and checks that files can be made in it; false with
  // error() set when not.
  bool prepare();
  bool present(const Frame& frame) override;
  std::uint64_t written() const noexcept { return next_; }
  // The file name of frame n in the folder.
  std::string path_of(std::uint64_t n) const;

private:
  std::string dir_;
  std::uint64_t next_ = 0;
};

// Writes one RGBA frame, top row first, as a PNG file; false with *error set on failure.
bool write_png(const std::string& path, const Frame& frame, std::string* error);

// Passes each frame on to several presenters, in order; stops at the first that fails.
class TeePresenter : public Presenter {
public:
  void add(Presenter* p) { targets_.push_back(p); }
  bool present(const Frame& frame) override;
  bool wants_pixels() const override;

private:
  std::vector<Presenter*> targets_;
};

}  // namespace host::display

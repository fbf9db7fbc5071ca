// What a run says about itself on standard error while it goes: a status line redrawn in place on
// a terminal (frames done of the total, frames per second, time left), and with --fps one line
// every 5 s of real time, as the Mesa gears demos print it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

namespace host {

class RunReport final {
public:
  struct Settings {
    bool progress = false;               // the status line; needs a total
    bool fps = false;                    // the 5-second rate lines
    std::optional<std::uint64_t> total;  // the frame count of the run
  };
  static constexpr double kProgressInterval = 0.25;  // at most four redraws a second
  static constexpr double kFpsInterval = 5.0;

  // now: seconds of real time; the steady clock when empty.
  RunReport(std::FILE* out, Settings settings, std::function<double()> now = {});
  ~RunReport() { clear(); }
  RunReport(const RunReport&) = delete;
  RunReport& operator=(const RunReport&) = delete;

  // Whether the status line is wanted where standard error goes: a terminal that is not "dumb".
  static bool progress_wanted();

  // One frame was presented.
  void frame_presented();
  // The run comes back from a pause or a minimise: the next --fps interval starts at its next
  // frame, so that no line averages over the time without frames.
  void resumed() { restart_interval_ = true; }
  // Takes the status line off the screen, so that another line can be written (and at the end).
  void clear();

  // "120 of 240 frames, 24.0 fps, 5.0 s left"
  static std::string progress_text(std::uint64_t done, std::uint64_t total, double fps);
  // "quorvelle: 120 frames in 5.0 seconds = 24.000 FPS"
  static std::string fps_text(std::uint64_t frames, double seconds);

private:
  void draw(const std::string& text);

  std::FILE* out_;
  Settings settings_;
  std::function<double()> now_;
  std::uint64_t done_ = 0;
  double first_ = 0;         // when the first frame came
  double last_draw_ = -1e9;  // when the status line was last drawn
  bool shown_ = false;       // whether the status line is on the screen
  double interval_start_ = 0;
  std::uint64_t interval_frames_ = 0;
  bool restart_interval_ = false;
};

}  // namespace host

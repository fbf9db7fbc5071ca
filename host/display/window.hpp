// The window presenter: an SDL2 window as large as the view's pixels, each presented frame
// blitted to its surface (no GL in the window). Its events go to the handlers: a size change,
// minimised or hidden (background), restored or shown again (foreground), closing, and the keys:
//
//   Escape, q, Ctrl+Q   closed, as closing the window
//   F11, Alt+Enter      fullscreen at the desktop's size and back (each a size change)
//   Space               pause and resume (background and foreground, as minimising)
//   F12                 the frame on screen saved as quorvelle-YYYYMMDD-HHMMSS-mmm.png here
//   m                   memory warning
//
// Unless SDL_VIDEODRIVER names a driver, only X11 and then Wayland are tried, so that a display
// that cannot be reached is an error rather than an invisible window.
#pragma once

#include <SDL.h>

#include <functional>
#include <memory>
#include <string>

#include "host/base/presenter.hpp"
#include "host/display/sdl_video.hpp"
#include "host/display/window_icon.hpp"
#include "host/foundation/run_loop.hpp"

namespace host::display {

struct WindowEvents {
  std::function<void(int pixel_width, int pixel_height)> resized;
  std::function<void()> background, foreground, memory_warning, closed;
  // A line for the user: the screenshot saved, or why it was not.
  std::function<void(const std::string& line)> message;
  // The window is gone under us (another X client destroyed it): the run cannot go on.
  std::function<void(const std::string& why)> lost;
};

class WindowPresenter : public Presenter, public EventSource {
public:
  // A shown, resizable window of that many pixels, with the icon when one is found; null with
  // *error set when it cannot be made.
  static std::unique_ptr<WindowPresenter> open(const std::string& title, int width, int height, WindowEvents events,
                                               std::string* error);
  ~WindowPresenter() override;
  WindowPresenter(const WindowPresenter&) = delete;
  WindowPresenter& operator=(const WindowPresenter&) = delete;

  // Scaled to the window when the sizes differ (between a resize and the next layout).
  bool present(const Frame& frame) override;
  void poll() override;
  void wait(double timeout_s) override;
  // One event, as poll and wait hand them on.
  void handle(const SDL_Event& e);

  SDL_Window* window() const noexcept { return window_; }
  // What the window's surface holds now, as RGBA, top row first.
  Frame shown() const;
  bool paused() const noexcept { return paused_; }
  bool fullscreen() const;

private:
  WindowPresenter() = default;
  void key(const SDL_KeyboardEvent& k);
  void set_background(bool minimised, bool paused);
  void toggle_fullscreen();
  void screenshot();
  bool show(const Frame& frame, std::string* error);
  void check_lost();

  SDL_Window* window_ = nullptr;
  WindowEvents events_;
  bool minimised_ = false, paused_ = false;
  // While in the background no frame comes: what was on screen, to show again at a new size.
  Frame held_;
  bool lost_reported_ = false;
};

}  // namespace host::display

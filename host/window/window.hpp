// The window presenter: an SDL2 window as large as the view's pixels, each presented frame drawn
// over it (window_canvas.hpp: into its surface on X11, as a texture of SDL's renderer on
// Wayland). Its events go to the handlers: a size change,
// minimised or hidden (background), restored or shown again (foreground), closing, and the keys
// of window_keys.hpp (quit, fullscreen, pause, the screenshot, a memory warning).
//
// A command key held down since before the window had the keyboard is no press until it is let go.
//
// Unless SDL_VIDEODRIVER names a driver, only X11 and then Wayland are tried, so that a display
// that cannot be reached is an error rather than an invisible window.
#pragma once

#include <SDL.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/base/presenter.hpp"
#include "host/foundation/run_loop.hpp"
#include "host/window/sdl_video.hpp"
#include "host/window/window_icon.hpp"

namespace host::display {

class WindowCanvas;

struct WindowEvents {
  // The window's new size in pixels, and its pixels per window unit (1 unless the window follows
  // the display's scale on a high-DPI output).
  std::function<void(int pixel_width, int pixel_height, double display_scale)> resized;
  std::function<void()> background, foreground, memory_warning, closed;
  // A line for the user: the screenshot saved, or why it was not.
  std::function<void(const std::string& line)> message;
  // The window is gone under us (another X client destroyed it): the run cannot go on.
  std::function<void(const std::string& why)> lost;
};

class WindowPresenter : public Presenter, public EventSource {
public:
  // A shown, resizable window of that many pixels, with the icon when one is found; null with
  // *error set when it cannot be made. Following the display's scale, the size is in the
  // desktop's units and the window has as many pixels as the output gives it (Wayland's scale).
  // Fullscreen, it starts at the desktop's size, as F11 makes it.
  static std::unique_ptr<WindowPresenter> open(const std::string& title, int width, int height, WindowEvents events,
                                               std::string* error, bool follow_display_scale = false,
                                               bool fullscreen = false);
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
  // Pixels per window unit: the output's scale for a window that follows it, else 1.
  double display_scale() const;

private:
  WindowPresenter() = default;
  void key(const SDL_KeyboardEvent& k);
  void set_background(bool minimised, bool paused);
  void toggle_fullscreen();
  void screenshot();
  bool show(const Frame& frame, std::string* error);
  void check_lost();

  SDL_Window* window_ = nullptr;
  std::unique_ptr<WindowCanvas> canvas_;
  WindowEvents events_;
  bool minimised_ = false, paused_ = false;
  // While in the background no frame comes: what was on screen, to show again at a new size.
  Frame held_;
  bool lost_reported_ = false;
  // Command keys held down since before the window had the keyboard, until they are let go.
  std::vector<SDL_Keycode> held_keys_;
};

}  // namespace host::display

// The window presenter: an SDL2 window as large as the view's pixels, each presented frame
// blitted to its surface (no GL in the window). Its events go to the handlers: a size change,
// minimised or hidden (background), restored or shown again (foreground), a key (memory
// warning), and closing.
#pragma once

#include <SDL.h>

#include <functional>
#include <memory>
#include <string>

#include "host/display/presenter.hpp"
#include "host/foundation/run_loop.hpp"

namespace host::display {

struct WindowEvents {
  std::function<void(int pixel_width, int pixel_height)> resized;
  std::function<void()> background, foreground, memory_warning, closed;
};

// Whether a window can be opened at all; false with *why (one line) when there is no display.
bool display_available(std::string* why);

class WindowPresenter : public Presenter, public EventSource {
public:
  // A shown, resizable window of that many pixels; null with *error set when it cannot be made.
  static std::unique_ptr<WindowPresenter> open(const std::string& title, int width, int height,
                                               WindowEvents events, std::string* error);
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

private:
  WindowPresenter() = default;
  SDL_Window* window_ = nullptr;
  WindowEvents events_;
  bool background_ = false;
};

}  // namespace host::display

#include "host/display/window.hpp"

#include <cmath>
#include <cstdlib>

namespace host::display {

namespace {

// SDL's video part is started once and kept; the host installs its own signal handlers.
bool start_video(std::string* why) {
  static bool started = false;
  static std::string failure;
  if (started) return true;
  if (!failure.empty()) {
    if (why) *why = failure;
    return false;
  }
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The window's own surface, not a GL texture: GL here belongs to the EAGL contexts.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    failure = std::string("cannot open a window (") + SDL_GetError() + ")";
    if (why) *why = failure;
    return false;
  }
  started = true;
  return true;
}

}  // namespace

bool display_available(std::string* why) {
  const char* x = std::getenv("DISPLAY");
  const char* wl = std::getenv("WAYLAND_DISPLAY");
  if ((!x || !*x) && (!wl || !*wl)) {
    if (why) *why = "no display (DISPLAY is not set)";
    return false;
  }
  return start_video(why);
}

std::unique_ptr<WindowPresenter> WindowPresenter::open(const std::string& title, int width, int height,
                                                       WindowEvents events, std::string* error) {
  if (!display_available(error)) return nullptr;
  SDL_Window* w = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                                   SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
  if (!w) {
    if (error) *error = std::string("cannot open a window (") + SDL_GetError() + ")";
    return nullptr;
  }
  std::unique_ptr<WindowPresenter> p(new WindowPresenter());
  p->window_ = w;
  p->events_ = std::move(events);
  return p;
}

WindowPresenter::~WindowPresenter() {
  if (window_) SDL_DestroyWindow(window_);
}

bool WindowPresenter::present(const Frame& frame) {
  SDL_Surface* dst = SDL_GetWindowSurface(window_);
  if (!dst) {
    error_ = std::string("cannot draw into the window (") + SDL_GetError() + ")";
    return false;
  }
  SDL_Surface* src = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(frame.rgba.data()), frame.width,
                                                        frame.height, 32, frame.width * 4, SDL_PIXELFORMAT_RGBA32);
  if (!src) {
    error_ = std::string("cannot draw into the window (") + SDL_GetError() + ")";
    return false;
  }
  SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_NONE);
  int rc = (src->w == dst->w && src->h == dst->h) ? SDL_BlitSurface(src, nullptr, dst, nullptr)
                                                  : SDL_BlitScaled(src, nullptr, dst, nullptr);
  SDL_FreeSurface(src);
  if (rc != 0 || SDL_UpdateWindowSurface(window_) != 0) {
    error_ = std::string("cannot draw into the window (") + SDL_GetError() + ")";
    return false;
  }
  return true;
}

void WindowPresenter::handle(const SDL_Event& e) {
  auto call = [](const std::function<void()>& f) {
    if (f) f();
  };
  if (e.type == SDL_QUIT) {
    call(events_.closed);
  } else if (e.type == SDL_KEYDOWN) {
    if (!e.key.repeat) call(events_.memory_warning);
  } else if (e.type == SDL_WINDOWEVENT && e.window.windowID == SDL_GetWindowID(window_)) {
    switch (e.window.event) {
      case SDL_WINDOWEVENT_SIZE_CHANGED:
        if (events_.resized) events_.resized(e.window.data1, e.window.data2);
        break;
      case SDL_WINDOWEVENT_MINIMIZED:
      case SDL_WINDOWEVENT_HIDDEN:
        if (!background_) {
          background_ = true;
          call(events_.background);
        }
        break;
      case SDL_WINDOWEVENT_RESTORED:
      case SDL_WINDOWEVENT_SHOWN:
        if (background_) {
          background_ = false;
          call(events_.foreground);
        }
        break;
      case SDL_WINDOWEVENT_EXPOSED:
        SDL_UpdateWindowSurface(window_);  // the surface still holds the last frame
        break;
      case SDL_WINDOWEVENT_CLOSE:
        call(events_.closed);
        break;
      default:
        break;
    }
  }
}

void WindowPresenter::poll() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) handle(e);
}

void WindowPresenter::wait(double timeout_s) {
  SDL_Event e;
  int ms = static_cast<int>(std::ceil(timeout_s * 1000.0));
  if (SDL_WaitEventTimeout(&e, ms < 1 ? 1 : ms)) {
    handle(e);
    poll();
  }
}

Frame WindowPresenter::shown() const {
  Frame f;
  SDL_Surface* s = SDL_GetWindowSurface(window_);
  if (!s) return f;
  f.width = s->w;
  f.height = s->h;
  f.rgba.resize(static_cast<std::size_t>(s->w) * static_cast<std::size_t>(s->h) * 4);
  SDL_ConvertPixels(s->w, s->h, s->format->format, s->pixels, s->pitch, SDL_PIXELFORMAT_RGBA32, f.rgba.data(),
                    s->w * 4);
  return f;
}

}  // namespace host::display

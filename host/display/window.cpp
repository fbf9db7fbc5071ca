#include "host/display/window.hpp"

#include <dlfcn.h>

#include <cmath>
#include <cstdlib>
#include <type_traits>

namespace host::display {

namespace {

// SDL2, and the many libraries it brings with it, are loaded when a window is first asked for,
// so that a headless run starts without them.
struct Sdl {
  decltype(&::SDL_SetHint) SetHint = nullptr;
  decltype(&::SDL_InitSubSystem) InitSubSystem = nullptr;
  decltype(&::SDL_GetError) GetError = nullptr;
  decltype(&::SDL_CreateWindow) CreateWindow = nullptr;
  decltype(&::SDL_DestroyWindow) DestroyWindow = nullptr;
  decltype(&::SDL_GetWindowSurface) GetWindowSurface = nullptr;
  decltype(&::SDL_CreateRGBSurfaceWithFormatFrom) CreateRGBSurfaceWithFormatFrom = nullptr;
  decltype(&::SDL_SetSurfaceBlendMode) SetSurfaceBlendMode = nullptr;
  decltype(&::SDL_UpperBlit) UpperBlit = nullptr;
  decltype(&::SDL_UpperBlitScaled) UpperBlitScaled = nullptr;
  decltype(&::SDL_FreeSurface) FreeSurface = nullptr;
  decltype(&::SDL_UpdateWindowSurface) UpdateWindowSurface = nullptr;
  decltype(&::SDL_GetWindowID) GetWindowID = nullptr;
  decltype(&::SDL_PollEvent) PollEvent = nullptr;
  decltype(&::SDL_WaitEventTimeout) WaitEventTimeout = nullptr;
  decltype(&::SDL_ConvertPixels) ConvertPixels = nullptr;
};

Sdl g_sdl;

// Every window call comes after start_video has loaded the table.
const Sdl& sdl() { return g_sdl; }

bool load_sdl(std::string& failure) {
  void* lib = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    const char* e = dlerror();
    failure = std::string("cannot open a window (SDL2 cannot be loaded: ") + (e ? e : "unknown error") + ")";
    return false;
  }
  bool all = true;
  auto get = [&](auto& f, const char* name) {
    f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(dlsym(lib, name));
    all = all && f;
  };
  get(g_sdl.SetHint, "SDL_SetHint");
  get(g_sdl.InitSubSystem, "SDL_InitSubSystem");
  get(g_sdl.GetError, "SDL_GetError");
  get(g_sdl.CreateWindow, "SDL_CreateWindow");
  get(g_sdl.DestroyWindow, "SDL_DestroyWindow");
  get(g_sdl.GetWindowSurface, "SDL_GetWindowSurface");
  get(g_sdl.CreateRGBSurfaceWithFormatFrom, "SDL_CreateRGBSurfaceWithFormatFrom");
  get(g_sdl.SetSurfaceBlendMode, "SDL_SetSurfaceBlendMode");
  get(g_sdl.UpperBlit, "SDL_UpperBlit");
  get(g_sdl.UpperBlitScaled, "SDL_UpperBlitScaled");
  get(g_sdl.FreeSurface, "SDL_FreeSurface");
  get(g_sdl.UpdateWindowSurface, "SDL_UpdateWindowSurface");
  get(g_sdl.GetWindowID, "SDL_GetWindowID");
  get(g_sdl.PollEvent, "SDL_PollEvent");
  get(g_sdl.WaitEventTimeout, "SDL_WaitEventTimeout");
  get(g_sdl.ConvertPixels, "SDL_ConvertPixels");
  if (!all) failure = "cannot open a window (the SDL2 library lacks a function the host uses)";
  return all;
}

// SDL's video part is started once and kept; the host installs its own signal handlers.
bool start_video(std::string* why) {
  static bool started = false;
  static std::string failure;
  if (started) return true;
  if (!failure.empty()) {
    if (why) *why = failure;
    return false;
  }
  if (!load_sdl(failure)) {
    if (why) *why = failure;
    return false;
  }
  sdl().SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The window's own surface, not a GL texture: GL here belongs to the EAGL contexts.
  sdl().SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (sdl().InitSubSystem(SDL_INIT_VIDEO) != 0) {
    failure = std::string("cannot open a window (") + sdl().GetError() + ")";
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
  SDL_Window* w = sdl().CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                                   SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
  if (!w) {
    if (error) *error = std::string("cannot open a window (") + sdl().GetError() + ")";
    return nullptr;
  }
  std::unique_ptr<WindowPresenter> p(new WindowPresenter());
  p->window_ = w;
  p->events_ = std::move(events);
  return p;
}

WindowPresenter::~WindowPresenter() {
  if (window_) sdl().DestroyWindow(window_);
}

bool WindowPresenter::present(const Frame& frame) {
  SDL_Surface* dst = sdl().GetWindowSurface(window_);
  if (!dst) {
    error_ = std::string("cannot draw into the window (") + sdl().GetError() + ")";
    return false;
  }
  SDL_Surface* src = sdl().CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(frame.rgba.data()), frame.width,
                                                        frame.height, 32, frame.width * 4, SDL_PIXELFORMAT_RGBA32);
  if (!src) {
    error_ = std::string("cannot draw into the window (") + sdl().GetError() + ")";
    return false;
  }
  sdl().SetSurfaceBlendMode(src, SDL_BLENDMODE_NONE);
  int rc = (src->w == dst->w && src->h == dst->h) ? sdl().UpperBlit(src, nullptr, dst, nullptr)
                                                  : sdl().UpperBlitScaled(src, nullptr, dst, nullptr);
  sdl().FreeSurface(src);
  if (rc != 0 || sdl().UpdateWindowSurface(window_) != 0) {
    error_ = std::string("cannot draw into the window (") + sdl().GetError() + ")";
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
  } else if (e.type == SDL_WINDOWEVENT && e.window.windowID == sdl().GetWindowID(window_)) {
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
        sdl().UpdateWindowSurface(window_);  // the surface still holds the last frame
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
  while (sdl().PollEvent(&e)) handle(e);
}

void WindowPresenter::wait(double timeout_s) {
  SDL_Event e;
  int ms = static_cast<int>(std::ceil(timeout_s * 1000.0));
  if (sdl().WaitEventTimeout(&e, ms < 1 ? 1 : ms)) {
    handle(e);
    poll();
  }
}

Frame WindowPresenter::shown() const {
  Frame f;
  SDL_Surface* s = sdl().GetWindowSurface(window_);
  if (!s) return f;
  f.width = s->w;
  f.height = s->h;
  f.rgba.resize(static_cast<std::size_t>(s->w) * static_cast<std::size_t>(s->h) * 4);
  sdl().ConvertPixels(s->w, s->h, s->format->format, s->pixels, s->pitch, SDL_PIXELFORMAT_RGBA32, f.rgba.data(),
                    s->w * 4);
  return f;
}

}  // namespace host::display

#include "host/window/sdl_video.hpp"

#include <stdlib.h>

#include <cstdlib>

#include "host/base/printable.hpp"
#include "host/window/sdl_library.hpp"

namespace host::display {

namespace {

const char* env(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : nullptr;
}

// Which display was looked for, for the one line that says none could be reached.
std::string unreachable_displays() {
  const char* x = env("DISPLAY");
  const char* wl = env("WAYLAND_DISPLAY");
  std::string s = x ? "no X display at \"" + printable(x) + "\"" : std::string("DISPLAY is not set");
  s += wl ? " and no Wayland display at \"" + printable(wl) + "\""
          : std::string(" and no Wayland display (WAYLAND_DISPLAY is not set)");
  return s;
}

// Only drivers that show something: SDL would otherwise settle for its invisible offscreen one.
// X11 first, as SDL itself prefers (XWayland on a Wayland desktop). Empty when one started.
std::string start_shown_driver() {
  std::string failure = "cannot open a window: " + unreachable_displays();
  // libwayland finds a relative display name only in XDG_RUNTIME_DIR, and complains on stderr when
  // that is not set.
  const char* wl = env("WAYLAND_DISPLAY");
  const bool wayland_possible = (wl && wl[0] == '/') || env("XDG_RUNTIME_DIR");
  for (const char* driver : {"x11", "wayland"}) {
    if (driver[0] == 'w' && !wayland_possible) break;
    sdl().SetHintWithPriority(SDL_HINT_VIDEODRIVER, driver, SDL_HINT_OVERRIDE);
    if (sdl().InitSubSystem(SDL_INIT_VIDEO) == 0) return {};
  }
  return failure;
}

}  // namespace

// SDL reads the app_id from the environment only, when its Wayland driver starts; X11's WM_CLASS
// stays quorvelle, which the desktop file's StartupWMClass names.
void name_wayland_app() {
  if (!env("SDL_VIDEO_WAYLAND_WMCLASS") && !env("SDL_VIDEO_X11_WMCLASS"))
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", kWaylandAppId, 0);
}

std::string video_driver() {
  const char* driver = sdl().GetCurrentVideoDriver ? sdl().GetCurrentVideoDriver() : nullptr;
  return driver ? driver : "";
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
  // A decorative animation must not keep the screensaver and the idle lock off, as SDL does by
  // default; at this priority SDL_VIDEO_ALLOW_SCREENSAVER=0 in the environment still does.
  sdl().SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // Where the window has a surface of its own (X11), that one and not a texture of SDL's GL
  // renderer, whatever the environment says: SDL's GLX context beside EAGL's EGL one ends the run
  // with an X error (BadAccess in X_GLXMakeCurrent). On Wayland, whose driver has no surface of
  // its own, the window canvas draws through a renderer of its own (window_canvas.hpp).
  sdl().SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_OVERRIDE);
  if (const char* named = env("SDL_VIDEODRIVER")) {
    // The user's choice, whatever it is (offscreen and dummy included).
    if (sdl().InitSubSystem(SDL_INIT_VIDEO) != 0)
      failure = "cannot open a window with SDL_VIDEODRIVER=" + printable(named) + " (" + sdl().GetError() + ")";
  } else {
    failure = start_shown_driver();
  }
  if (!failure.empty()) {
    if (why) *why = failure;
    return false;
  }
  started = true;
  return true;
}

bool display_available(std::string* why) {
  if (!env("SDL_VIDEODRIVER") && !env("DISPLAY") && !env("WAYLAND_DISPLAY")) {
    if (why) *why = "no display (DISPLAY is not set)";
    return false;
  }
  return start_video(why);
}

}  // namespace host::display

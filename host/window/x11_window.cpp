#include "host/window/x11_window.hpp"

#include <SDL_syswm.h>
#include <X11/keysym.h>
#include <dlfcn.h>

#include <atomic>

#include "host/base/ending.hpp"
#include "host/base/fixed_text.hpp"

namespace host::display {

namespace {

using ErrorHandler = int (*)(Display*, XErrorEvent*);
using IoErrorHandler = int (*)(Display*);

// The error handlers are called by Xlib from inside any call on the connection: they only note.
std::atomic<unsigned long> g_window{0};
std::atomic<bool> g_gone{false};
ErrorHandler g_previous = nullptr;
void* g_xlib = nullptr;
Display* g_display = nullptr;

int on_error(Display* d, XErrorEvent* e) {
  const unsigned long w = g_window.load();
  if (w && e->resourceid == w && (e->error_code == BadWindow || e->error_code == BadDrawable)) g_gone = true;
  // Once the window is gone, what SDL still does with it fails too; the run is ending anyway.
  if (g_gone) return 0;
  return g_previous ? g_previous(d, e) : 0;
}

// Xlib ends the process when its handler returns: it ends here instead, keeping what was written.
int on_io_error(Display* d) {
  char line[256];
  FixedText(line, sizeof line).add("quorvelle: lost the connection to the X display ").add(d ? DisplayString(d) : "");
  ending::end_now(line, 1);
}

}  // namespace

bool x11_watch(SDL_Window* window, void* get_wm_info) {
  if (!get_wm_info) return false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  auto get = reinterpret_cast<decltype(&::SDL_GetWindowWMInfo)>(get_wm_info);
  if (!get(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  // SDL has loaded Xlib already; RTLD_NOLOAD only finds it.
  static void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (!xlib) return false;
  g_xlib = xlib;
  static const bool installed = [] {
    auto set_error = reinterpret_cast<ErrorHandler (*)(ErrorHandler)>(dlsym(xlib, "XSetErrorHandler"));
    auto set_io_error = reinterpret_cast<IoErrorHandler (*)(IoErrorHandler)>(dlsym(xlib, "XSetIOErrorHandler"));
    if (!set_error || !set_io_error) return false;
    g_previous = set_error(on_error);
    set_io_error(on_io_error);
    return true;
  }();
  if (!installed) return false;
  g_gone = false;
  g_window = static_cast<unsigned long>(info.info.x11.window);
  g_display = info.info.x11.display;
  return true;
}

void x11_unwatch() {
  // A window that is gone stays so: SDL's clean-up of it fails quietly.
  if (!g_gone) g_window = 0;
  g_display = nullptr;
}

bool x11_destroyed_by(const SDL_SysWMmsg* msg) {
  if (!msg || msg->subsystem != SDL_SYSWM_X11 || msg->msg.x11.event.type != DestroyNotify) return false;
  const unsigned long w = g_window.load();
  if (!w || msg->msg.x11.event.xdestroywindow.window != w) return false;
  g_gone = true;
  return true;
}

bool x11_window_gone() { return g_gone; }

std::vector<SDL_Keycode> x11_keys_down(std::span<const WindowKey> keys) {
  std::vector<SDL_Keycode> down;
  if (!g_display || !g_window || g_gone) return down;
  using QueryKeymap = int (*)(Display*, char[32]);
  using KeysymToKeycode = KeyCode (*)(Display*, KeySym);
  static auto query = reinterpret_cast<QueryKeymap>(dlsym(g_xlib, "XQueryKeymap"));
  static auto keycode_of = reinterpret_cast<KeysymToKeycode>(dlsym(g_xlib, "XKeysymToKeycode"));
  if (!query || !keycode_of) return down;
  char map[32] = {};
  query(g_display, map);
  for (const WindowKey& key : keys) {
    const unsigned code = keycode_of(g_display, static_cast<KeySym>(key.x_keysym));
    if (code && (static_cast<unsigned char>(map[code / 8]) & (1u << (code % 8)))) down.push_back(key.key);
  }
  return down;
}

}  // namespace host::display

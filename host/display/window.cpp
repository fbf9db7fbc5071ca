/*
 * Opens an SDL2 window, draws RGBA frames into its surface and turns SDL events into handler
 * calls. SDL is reached through a table of function pointers that start_video fills, so a window
 * must be opened through display_available before other calls use the table. Frames go in through
 * present and show; shown reads the surface back, for screenshots and for the picture held while
 * in the background. Events come through poll or wait into handle, which passes keys to key and
 * changes of visibility to set_background. The loss of the window to another X client takes a path
 * of its own, ending in check_lost.
 */
#include "host/display/window.hpp"

#include <dlfcn.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

#include "host/display/screenshot.hpp"
#include "host/display/x11_window.hpp"
#include "host/uikit/printable.hpp"

namespace host::display {

namespace {

// SDL2, and the many libraries it brings with it, are loaded when a window is first asked for,
// so that a headless run starts without them.
struct Sdl {
  // Each type is taken from SDL's header by decltype, which does not evaluate its operand: the
  // compiler checks the calls against the real signatures, yet the program needs no link to the
  // library.
  decltype(&::SDL_SetHint) SetHint = nullptr;
  decltype(&::SDL_SetHintWithPriority) SetHintWithPriority = nullptr;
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
  decltype(&::SDL_GetWindowFlags) GetWindowFlags = nullptr;
  decltype(&::SDL_SetWindowFullscreen) SetWindowFullscreen = nullptr;
  decltype(&::SDL_SetWindowIcon) SetWindowIcon = nullptr;
  decltype(&::SDL_EventState) EventState = nullptr;
  decltype(&::SDL_PollEvent) PollEvent = nullptr;
  decltype(&::SDL_WaitEventTimeout) WaitEventTimeout = nullptr;
  decltype(&::SDL_ConvertPixels) ConvertPixels = nullptr;
  void* GetWindowWMInfo = nullptr;  // its types are Xlib's; x11_window.cpp casts it
};

// One table for the process. Its pointers are null until load_sdl has run, so a call through it
// before then would jump to null.
Sdl g_sdl;

// Every window call comes after start_video has loaded the table.
const Sdl& sdl() { return g_sdl; }

bool load_sdl(std::string& failure) {
  // RTLD_NOW makes an unresolved function fail here, with a message, rather than at its first
  // call. The handle is left open because the table points into the library.
  void* lib = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    const char* e = dlerror();
    failure = std::string("cannot open a window (SDL2 cannot be loaded: ") + (e ? e : "unknown error") + ")";
    return false;
  }
  // One missing name turns this false for good, while the remaining lookups still run.
  bool all = true;
  auto get = [&](auto& f, const char* name) {
    // The cast takes its type from the table's field, so the field and the name passed with it
    // must belong to the same function.
    f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(dlsym(lib, name));
    all = all && f;
  };
  get(g_sdl.SetHint, "SDL_SetHint");
  get(g_sdl.SetHintWithPriority, "SDL_SetHintWithPriority");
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
  get(g_sdl.GetWindowFlags, "SDL_GetWindowFlags");
  get(g_sdl.SetWindowFullscreen, "SDL_SetWindowFullscreen");
  get(g_sdl.SetWindowIcon, "SDL_SetWindowIcon");
  get(g_sdl.EventState, "SDL_EventState");
  get(g_sdl.PollEvent, "SDL_PollEvent");
  get(g_sdl.WaitEventTimeout, "SDL_WaitEventTimeout");
  get(g_sdl.ConvertPixels, "SDL_ConvertPixels");
  get(g_sdl.GetWindowWMInfo, "SDL_GetWindowWMInfo");
  if (!all) failure = "cannot open a window (the SDL2 library lacks a function the host uses)";
  return all;
}

// An empty variable counts as unset, so DISPLAY="" is treated like no DISPLAY.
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

// SDL's video part is started once and kept; the host installs its own signal handlers.
bool start_video(std::string* why) {
  // Both outcomes are remembered. After a failure the same text is given again without another
  // attempt, so a display that appears later in the run is not noticed.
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
  // Hints are set before InitSubSystem because SDL reads this one as it starts; otherwise it would
  // catch SIGINT and SIGTERM itself and turn them into SDL_QUIT.
  sdl().SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The window's own surface, not a GL texture: GL here belongs to the EAGL contexts.
  sdl().SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (const char* named = env("SDL_VIDEODRIVER")) {
    // The user's choice, whatever it is (offscreen and dummy included).
    if (sdl().InitSubSystem(SDL_INIT_VIDEO) != 0)
      failure = "cannot open a window with SDL_VIDEODRIVER=" + printable(named) + " (" + sdl().GetError() + ")";
  } else {
    // Only drivers that show something: SDL would otherwise settle for its invisible offscreen one.
    // X11 first, as SDL itself prefers (XWayland on a Wayland desktop).
    failure = "cannot open a window: " + unreachable_displays();
    // libwayland finds a relative display name only in XDG_RUNTIME_DIR, and complains on stderr when
    // that is not set.
    const char* wl = env("WAYLAND_DISPLAY");
    // An absolute WAYLAND_DISPLAY such as /run/w-0 needs no runtime folder; a bare name such as
    // wayland-0 does.
    const bool wayland_possible = (wl && wl[0] == '/') || env("XDG_RUNTIME_DIR");
    for (const char* driver : {"x11", "wayland"}) {
      // Wayland is the last entry, so leaving the loop here skips nothing else, and the failure
      // text set above stands.
      if (driver[0] == 'w' && !wayland_possible) break;
      // Override priority is needed because SDL refuses a weaker hint when the environment holds
      // the variable, and here it may be set but empty.
      sdl().SetHintWithPriority(SDL_HINT_VIDEODRIVER, driver, SDL_HINT_OVERRIDE);
      if (sdl().InitSubSystem(SDL_INIT_VIDEO) == 0) {
        // The failure was written before the loop on the assumption that no driver starts; the
        // first that does takes it back.
        failure.clear();
        break;
      }
    }
  }
  if (!failure.empty()) {
    if (why) *why = failure;
    return false;
  }
  started = true;
  return true;
}

// stat follows links, so a link to a regular file counts, while a folder or a dangling link does
// not.
bool is_file(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// An icon is a few kilobytes; anything larger than this is not one.
constexpr png_uint_32 kLargestIcon = 1024;

// The icon PNG as RGBA; false (quietly: a window without an icon is still a window) when it
// cannot be read.
bool read_icon(const std::string& path, Frame& icon) {
  // libpng's simplified reader works in two steps: the first reads the header, the second the
  // pixels. The size is judged between them, before memory is taken, which bounds the buffer at
  // 1024 x 1024 x 4 bytes, 4 MiB.
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  if (image.width == 0 || image.height == 0 || image.width > kLargestIcon || image.height > kLargestIcon) {
    png_image_free(&image);
    return false;
  }
  // The format must be chosen before PNG_IMAGE_SIZE, which depends on it: a 64 x 64 icon needs
  // 16384 bytes as RGBA whatever the file's own format.
  image.format = PNG_FORMAT_RGBA;
  icon.width = static_cast<int>(image.width);
  icon.height = static_cast<int>(image.height);
  icon.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, icon.rgba.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  return true;
}

void set_icon(SDL_Window* w) {
  const std::string path = find_window_icon();
  Frame icon;
  if (path.empty() || !read_icon(path, icon)) return;
  // The surface borrows the icon's pixels, so icon must outlive it. SDL makes its own copy in
  // SetWindowIcon, after which both can go.
  SDL_Surface* s = sdl().CreateRGBSurfaceWithFormatFrom(icon.rgba.data(), icon.width, icon.height, 32, icon.width * 4,
                                                        SDL_PIXELFORMAT_RGBA32);
  if (!s) return;
  sdl().SetWindowIcon(w, s);
  sdl().FreeSurface(s);
}

// Caps Lock and Num Lock are left out as well as Shift, so that a lock left on does not disable
// the plain keys.
constexpr unsigned kCommandModifiers = KMOD_CTRL | KMOD_ALT | KMOD_GUI;

}  // namespace

bool display_available(std::string* why) {
  // With none of the three variables set the answer is known without loading SDL.
  if (!env("SDL_VIDEODRIVER") && !env("DISPLAY") && !env("WAYLAND_DISPLAY")) {
    if (why) *why = "no display (DISPLAY is not set)";
    return false;
  }
  return start_video(why);
}

std::string find_window_icon() {
  std::vector<char> exe(PATH_MAX + 1);
  // readlink writes no terminating zero, so the string is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", exe.data(), exe.size() - 1);
  if (n <= 0) return {};
  std::string dir(exe.data(), static_cast<std::size_t>(n));
  // Keeps the slash: /opt/q/bin/quorvelle becomes /opt/q/bin/, to which the relative names are
  // appended. The icon is thus found whatever the current folder is.
  dir.erase(dir.find_last_of('/') + 1);
  for (const char* rel : {"icons/quorvelle-64.png", "../share/icons/hicolor/64x64/apps/quorvelle.png"})
    if (is_file(dir + rel)) return dir + rel;
  return {};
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
  // From here the presenter owns the window, and its destructor destroys it.
  p->window_ = w;
  p->events_ = std::move(events);
  set_icon(w);
  // The raw X events tell when another client destroys the window.
  if (x11_watch(w, sdl().GetWindowWMInfo)) sdl().EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  return p;
}

WindowPresenter::~WindowPresenter() {
  x11_unwatch();
  if (window_) sdl().DestroyWindow(window_);
}

bool WindowPresenter::show(const Frame& frame, std::string* error) {
  // Asked for anew with each frame, since SDL invalidates the window's surface when the size
  // changes.
  SDL_Surface* dst = sdl().GetWindowSurface(window_);
  if (!dst) {
    *error = std::string("cannot draw into the window (") + sdl().GetError() + ")";
    return false;
  }
  // The surface wraps the frame's pixels without a copy. The const_cast is sound because the
  // surface serves only as the source of a blit and is freed before this method returns.
  SDL_Surface* src = sdl().CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(frame.rgba.data()), frame.width,
                                                          frame.height, 32, frame.width * 4, SDL_PIXELFORMAT_RGBA32);
  if (!src) {
    *error = std::string("cannot draw into the window (") + sdl().GetError() + ")";
    return false;
  }
  // A surface with alpha blends by default, which would let the previous frame show through
  // translucent pixels; the frame has to replace them.
  sdl().SetSurfaceBlendMode(src, SDL_BLENDMODE_NONE);
  // Equal sizes take the plain copy. A 320 x 480 frame in a window already grown to 640 x 960 is
  // stretched to fill it.
  const int rc = (src->w == dst->w && src->h == dst->h) ? sdl().UpperBlit(src, nullptr, dst, nullptr)
                                                        : sdl().UpperBlitScaled(src, nullptr, dst, nullptr);
  sdl().FreeSurface(src);
  if (rc != 0 || sdl().UpdateWindowSurface(window_) != 0) {
    *error = std::string("cannot draw into the window (") + sdl().GetError() + ")";
    return false;
  }
  return true;
}

bool WindowPresenter::present(const Frame& frame) {
  // Nothing to draw into any more; the event side reports the loss.
  if (x11_window_gone()) return true;
  if (show(frame, &error_)) return true;
  // The window may vanish between the first check and the draw. That counts as presented, so the
  // run ends through the lost handler and not as a failed frame.
  return x11_window_gone();
}

// SDL's desktop fullscreen flag includes this bit, so the test holds for the mode that
// toggle_fullscreen sets.
bool WindowPresenter::fullscreen() const { return (sdl().GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0; }

// Minimised and paused are two reasons for one background state, and the handlers hear only when
// the combined state changes. Pausing, then minimising, calls background once; restoring the
// window while still paused calls nothing, and foreground waits for Space.
void WindowPresenter::set_background(bool minimised, bool paused) {
  const bool was = minimised_ || paused_;
  minimised_ = minimised;
  paused_ = paused;
  const bool now = minimised_ || paused_;
  if (now == was) return;
  if (now) {
    // Copied before the handler runs, while the surface still has the last picture. The copy is
    // dropped on return to the foreground.
    held_ = shown();
    if (events_.background) events_.background();
  } else {
    held_ = Frame();
    if (events_.foreground) events_.foreground();
  }
}

void WindowPresenter::toggle_fullscreen() {
  // The desktop's own size: no change of video mode, and the size change lays the view out anew.
  const Uint32 to = fullscreen() ? 0 : static_cast<Uint32>(SDL_WINDOW_FULLSCREEN_DESKTOP);
  // A refusal is told to the user and the run goes on in the mode it had.
  if (sdl().SetWindowFullscreen(window_, to) != 0 && events_.message)
    events_.message(std::string("cannot switch fullscreen ") + (to ? "on" : "off") + " (" + sdl().GetError() + ")");
}

void WindowPresenter::screenshot() {
  std::string name, error;
  // The picture comes from the window's surface, so the file has the window's size, not that of
  // the presented frame. Without a surface the empty frame makes save_screenshot fail with its own
  // message.
  const bool saved = save_screenshot(shown(), &name, &error);
  if (events_.message)
    events_.message(saved ? "saved the frame on screen as " + printable(name)
                          : "cannot save the frame on screen: " + error);
}

void WindowPresenter::key(const SDL_KeyboardEvent& k) {
  // Otherwise holding Space would flip between pause and resume, and holding F12 would write a row
  // of files.
  if (k.repeat) return;
  // Shift is part of the letter; Ctrl, Alt and the logo key make another command of it.
  const unsigned command = k.keysym.mod & kCommandModifiers;
  const bool plain = command == 0;
  // With Ctrl+Alt held both this and alt_only are false, so Ctrl+Alt+Q does nothing; either Ctrl
  // key, or both, will do.
  const bool ctrl_only = command != 0 && (command & ~unsigned{KMOD_CTRL}) == 0;
  const bool alt_only = command != 0 && (command & ~unsigned{KMOD_ALT}) == 0;
  switch (k.keysym.sym) {
    case SDLK_ESCAPE:
      if (events_.closed) events_.closed();
      break;
    case SDLK_q:
      if ((plain || ctrl_only) && events_.closed) events_.closed();
      break;
    case SDLK_F11: toggle_fullscreen(); break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      if (alt_only) toggle_fullscreen();
      break;
    case SDLK_SPACE:
      if (plain) set_background(minimised_, !paused_);
      break;
    case SDLK_F12: screenshot(); break;
    case SDLK_m:
      if (plain && events_.memory_warning) events_.memory_warning();
      break;
    default: break;
  }
}

void WindowPresenter::check_lost() {
  if (lost_reported_ || !x11_window_gone()) return;
  // Set before the handler is called, so the loss is told once, however often poll and wait check.
  lost_reported_ = true;
  if (events_.lost) events_.lost("the window was destroyed by another X client");
}

void WindowPresenter::handle(const SDL_Event& e) {
  auto call = [](const std::function<void()>& f) {
    if (f) f();
  };
  if (e.type == SDL_QUIT) {
    call(events_.closed);
  } else if (e.type == SDL_KEYDOWN) {
    key(e.key);
  } else if (e.type == SDL_SYSWMEVENT) {
    // The event only prompts the check; check_lost decides from x11_window_gone whether to report.
    if (x11_destroyed_by(e.syswm.msg)) check_lost();
  } else if (e.type == SDL_WINDOWEVENT && e.window.windowID == sdl().GetWindowID(window_)) {
    switch (e.window.event) {
      case SDL_WINDOWEVENT_SIZE_CHANGED:
        // The handler hears the new size before the held picture is drawn again.
        if (events_.resized) events_.resized(e.window.data1, e.window.data2);
        // No frame comes while paused: what was on screen, at the new size.
        if ((minimised_ || paused_) && held_.width > 0) {
          // An error here is dropped: redrawing the held picture is no frame of the run.
          std::string error;
          show(held_, &error);
        }
        break;
      case SDL_WINDOWEVENT_MINIMIZED:
      // Hidden and minimised share one flag, and the pause chosen by the user is passed through
      // unchanged, here and on restoring.
      case SDL_WINDOWEVENT_HIDDEN: set_background(true, paused_); break;
      case SDL_WINDOWEVENT_RESTORED:
      case SDL_WINDOWEVENT_SHOWN: set_background(false, paused_); break;
      case SDL_WINDOWEVENT_EXPOSED:
        sdl().UpdateWindowSurface(window_);  // the surface still holds the last frame
        break;
      case SDL_WINDOWEVENT_CLOSE: call(events_.closed); break;
      default: break;
    }
  }
}

void WindowPresenter::poll() {
  SDL_Event e;
  while (sdl().PollEvent(&e)) handle(e);
  // Asked again once the queue is empty, so a loss is reported even when no event in it led to the
  // check.
  check_lost();
}

void WindowPresenter::wait(double timeout_s) {
  SDL_Event e;
  // Rounded up so as not to wake before the time asked for: 0.0165 s becomes 17 ms. Zero and
  // negative times become 1 ms, since SDL takes 0 as no wait and -1 as waiting without end.
  const int ms = static_cast<int>(std::ceil(timeout_s * 1000.0));
  if (sdl().WaitEventTimeout(&e, ms < 1 ? 1 : ms)) {
    handle(e);
    poll();  // the rest of the queue, then check_lost()
  } else {
    check_lost();
  }
}

Frame WindowPresenter::shown() const {
  Frame f;
  SDL_Surface* s = sdl().GetWindowSurface(window_);
  // An empty frame, width 0, stands for no surface; the redraw in handle tests for it.
  if (!s) return f;
  f.width = s->w;
  f.height = s->h;
  f.rgba.resize(static_cast<std::size_t>(s->w) * static_cast<std::size_t>(s->h) * 4);
  // Converts from the surface's own format and pitch, which may pad its rows, to tightly packed
  // RGBA of w * 4 bytes a row.
  sdl().ConvertPixels(s->w, s->h, s->format->format, s->pixels, s->pitch, SDL_PIXELFORMAT_RGBA32, f.rgba.data(),
                      s->w * 4);
  return f;
}

}  // namespace host::display

/*
 * Opens an SDL window, draws frames into it and turns SDL's events into calls on the WindowEvents
 * handlers. Frames go through present to the canvas; events come in through poll or wait, and
 * handle sorts them into key commands, size changes, moves to or from the background, and closing.
 * Minimising and pausing share one background state, during which the last picture is held for
 * redrawing. An SdlGlSpan around drawing and event work puts back the EGL context that was current
 * before. A window destroyed by another X client is reported once, through lost.
 */
#include "host/window/window.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "host/base/ending.hpp"
#include "host/base/printable.hpp"
#include "host/window/screenshot.hpp"
#include "host/window/sdl_library.hpp"
#include "host/window/wayland_window.hpp"
#include "host/window/window_canvas.hpp"
#include "host/window/window_keys.hpp"
#include "host/window/x11_window.hpp"

namespace host::display {

namespace {

void set_icon(SDL_Window* w) {
  const std::string path = find_window_icon();
  Frame icon;
  // A missing or unreadable icon is no error: the window just goes without.
  if (path.empty() || !read_window_icon(path, icon)) return;
  // The surface borrows icon's pixels, in rows of width * 4 bytes (192 for a width of 48), so icon
  // must live until FreeSurface.
  SDL_Surface* s = sdl().CreateRGBSurfaceWithFormatFrom(icon.rgba.data(), icon.width, icon.height, 32, icon.width * 4,
                                                        SDL_PIXELFORMAT_RGBA32);
  if (!s) return;
  sdl().SetWindowIcon(w, s);
  sdl().FreeSurface(s);
}

// SDL waits, with no limit, for the manager to map a window it shows (and shows again).
SDL_Window* create_shown_window(const std::string& title, int width, int height, Uint32 flags) {
  // Lives until the function returns, so it spans both the first showing and the second one in
  // wayland_give_role.
  const ending::Deadline mapped(ending::kWindowSeconds,
                                "quorvelle: the window was not shown in " +
                                    ending::shown_seconds(ending::kWindowSeconds) +
                                    ": the window manager did not map it; use --headless to draw without a window",
                                1);
  SDL_Window* w =
      sdl().CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height, flags);
  if (w) wayland_give_role(w, sdl().GetWindowWMInfo);
  return w;
}

}  // namespace

std::unique_ptr<WindowPresenter> WindowPresenter::open(const std::string& title, int width, int height,
                                                       WindowEvents events, std::string* error,
                                                       bool follow_display_scale, bool fullscreen) {
  // Loads the SDL table and starts video, so it comes before the first sdl() call; on failure it
  // has set *error itself.
  if (!display_available(error)) return nullptr;
  // Keeps sdl_reason from quoting a message left by an earlier call.
  sdl().ClearError();
  const Uint32 flags = SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE |
                       (follow_display_scale ? Uint32{SDL_WINDOW_ALLOW_HIGHDPI} : Uint32{0}) |
                       (fullscreen ? static_cast<Uint32>(SDL_WINDOW_FULLSCREEN_DESKTOP) : Uint32{0});
  SDL_Window* w = create_shown_window(title, width, height, flags);
  if (!w) {
    if (error) *error = "cannot open a window (" + sdl_reason("no window was made") + ")";
    return nullptr;
  }
  // The constructor is private, out of make_unique's reach. Once window_ is set, the destructor
  // takes care of the window.
  std::unique_ptr<WindowPresenter> p(new WindowPresenter());
  p->window_ = w;
  p->events_ = std::move(events);
  // show, refresh and shown use canvas_ without a null test, so it is set before any event or
  // frame is handled.
  p->canvas_ = WindowCanvas::make(w);
  set_icon(w);
  // The raw X events tell when another client destroys the window.
  if (x11_watch(w, sdl().GetWindowWMInfo)) sdl().EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  p->held_keys_ = x11_keys_down(window_keys());
  return p;
}

WindowPresenter::~WindowPresenter() {
  SdlGlSpan gl;
  // The canvas goes before the window, as its renderer and texture were made for that window.
  canvas_.reset();
  // SDL's teardown of a window that another client destroyed waits for X events that never come
  // (under a window manager, its unmapping): such a window is left to the end of the process.
  const bool gone = x11_window_gone();
  x11_unwatch();
  if (window_ && !gone) sdl().DestroyWindow(window_);
}

double WindowPresenter::display_scale() const {
  int w = 0, h = 0, pw = 0, ph = 0;
  sdl().GetWindowSize(window_, &w, &h);
  if (sdl().GetWindowSizeInPixels) sdl().GetWindowSizeInPixels(window_, &pw, &ph);
  // 1200 pixels over 800 units give 1.5. Where SDL lacks GetWindowSizeInPixels, pw stays 0 and the
  // scale is 1.
  return w > 0 && pw > 0 ? static_cast<double>(pw) / static_cast<double>(w) : 1.0;
}

bool WindowPresenter::show(const Frame& frame, std::string* error) {
  SdlGlSpan gl;
  return canvas_->show(frame, error);
}

bool WindowPresenter::present(const Frame& frame) {
  // Nothing to draw into any more; the event side reports the loss.
  if (x11_window_gone()) return true;
  if (show(frame, &error_)) return true;
  // The window may vanish during the drawing, so a failure is checked against that: only one on a
  // living window returns false, with its cause in error_.
  return x11_window_gone();
}

// The desktop fullscreen flag contains this bit, so one test covers both kinds.
bool WindowPresenter::fullscreen() const { return (sdl().GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0; }

void WindowPresenter::set_background(bool minimised, bool paused) {
  // Either reason alone means background, and both must end before the foreground returns.
  // Minimise, pause, restore calls background once, and foreground only when the pause ends too.
  const bool was = minimised_ || paused_;
  minimised_ = minimised;
  paused_ = paused;
  const bool now = minimised_ || paused_;
  if (now == was) return;
  if (now) {
    // Taken before the handler runs, while the canvas still has the last frame to give.
    held_ = shown();
    if (events_.background) events_.background();
  } else {
    // Frees the copy, which for 1920 by 1080 is 8294400 bytes.
    held_ = Frame();
    if (events_.foreground) events_.foreground();
  }
}

void WindowPresenter::toggle_fullscreen() {
  // The desktop's own size: no change of video mode, and the size change lays the view out anew.
  const Uint32 to = fullscreen() ? 0 : static_cast<Uint32>(SDL_WINDOW_FULLSCREEN_DESKTOP);
  SdlGlSpan gl;
  sdl().ClearError();
  if (sdl().SetWindowFullscreen(window_, to) != 0 && events_.message)
    events_.message(std::string("cannot switch fullscreen ") + (to ? "on" : "off") + " (" +
                    sdl_reason("the window manager refused") + ")");
}

void WindowPresenter::screenshot() {
  std::string name, error;
  // The folder is looked up at each press, so a changed user-dirs.dirs counts at once. Before the
  // first frame on a renderer, shown() is empty and save_screenshot refuses it.
  const bool saved = save_screenshot(shown(), &name, &error, pictures_folder());
  if (events_.message)
    events_.message(saved ? "saved the frame on screen as " + printable(name)
                          : "cannot save the frame on screen: " + error);
}

void WindowPresenter::key(const SDL_KeyboardEvent& k) {
  // Without this a key held down would switch pause or fullscreen back and forth.
  if (k.repeat) return;
  // A key held down since before the window had the keyboard repeats into it: not a press.
  if (std::find(held_keys_.begin(), held_keys_.end(), k.keysym.sym) != held_keys_.end()) return;
  const std::optional<WindowCommand> command = command_of(k.keysym.sym, k.keysym.mod);
  if (!command) return;
  switch (*command) {
    case WindowCommand::Quit:
      if (events_.closed) events_.closed();
      break;
    case WindowCommand::Fullscreen: toggle_fullscreen(); break;
    case WindowCommand::Pause: set_background(minimised_, !paused_); break;
    case WindowCommand::Screenshot: screenshot(); break;
    case WindowCommand::MemoryWarning:
      if (events_.memory_warning) events_.memory_warning();
      break;
  }
}

void WindowPresenter::check_lost() {
  if (lost_reported_ || !x11_window_gone()) return;
  // Set before the handler is called, so a handler that polls again does not get a second report.
  lost_reported_ = true;
  if (events_.lost) events_.lost("the window was destroyed by another X client");
}

void WindowPresenter::handle(const SDL_Event& e) {
  // Nests inside the span of poll or wait. Each span restores what it found, so the outermost
  // brings back the caller's context.
  SdlGlSpan gl;
  auto call = [](const std::function<void()>& f) {
    if (f) f();
  };
  if (e.type == SDL_QUIT) {
    call(events_.closed);
  } else if (e.type == SDL_KEYDOWN) {
    key(e.key);
  } else if (e.type == SDL_KEYUP) {
    // Once let go, the key's next press counts as a command.
    held_keys_.erase(std::remove(held_keys_.begin(), held_keys_.end(), e.key.keysym.sym), held_keys_.end());
  } else if (e.type == SDL_SYSWMEVENT) {
    if (x11_destroyed_by(e.syswm.msg)) check_lost();
  } else if (e.type == SDL_WINDOWEVENT && e.window.windowID == sdl().GetWindowID(window_)) {
    switch (e.window.event) {
      case SDL_WINDOWEVENT_SIZE_CHANGED: {
        // The event's size is in the window's units; a high-DPI window has more pixels than that.
        const double scale = display_scale();
        // lround takes the nearest pixel: 801 units at scale 1.5 are 1201.5, so 1202.
        if (events_.resized)
          events_.resized(static_cast<int>(std::lround(e.window.data1 * scale)),
                          static_cast<int>(std::lround(e.window.data2 * scale)), scale);
        // No frame comes while paused: what was on screen, at the new size.
        if ((minimised_ || paused_) && held_.width > 0) {
          // The canvas writes its cause through this pointer, so it cannot be null; the text goes
          // no further.
          std::string error;
          show(held_, &error);
        }
        break;
      }
      case SDL_WINDOWEVENT_MINIMIZED:
      case SDL_WINDOWEVENT_HIDDEN: set_background(true, paused_); break;
      case SDL_WINDOWEVENT_RESTORED:
      // Passes paused_ on unchanged, so a paused window that is restored stays in the background.
      case SDL_WINDOWEVENT_SHOWN: set_background(false, paused_); break;
      case SDL_WINDOWEVENT_EXPOSED: canvas_->refresh(); break;
      case SDL_WINDOWEVENT_CLOSE: call(events_.closed); break;
      // Replaces the whole list: keys pressed elsewhere are taken as held, and a key released
      // elsewhere, whose KEYUP never came here, is forgotten.
      case SDL_WINDOWEVENT_FOCUS_GAINED: held_keys_ = x11_keys_down(window_keys()); break;
      default: break;
    }
  }
}

void WindowPresenter::poll() {
  SdlGlSpan gl;
  SDL_Event e;
  while (sdl().PollEvent(&e)) handle(e);
  // Asked even when the queue was empty, so the loss does not depend on an event arriving.
  check_lost();
}

void WindowPresenter::wait(double timeout_s) {
  SdlGlSpan gl;
  SDL_Event e;
  // Rounded up, and at least 1 ms: 0.0004 s would otherwise be cut to 0 and make the caller's loop
  // spin.
  const int ms = static_cast<int>(std::ceil(timeout_s * 1000.0));
  if (sdl().WaitEventTimeout(&e, ms < 1 ? 1 : ms)) {
    handle(e);
    poll();  // the rest of the queue, then check_lost()
  } else {
    check_lost();
  }
}

Frame WindowPresenter::shown() const {
  SdlGlSpan gl;
  return canvas_->shown();
}

}  // namespace host::display

// The built application in a window on the X display the tests run under (xvfb-run -a). The
// test drives the window from outside, as a user and a window manager would: it moves it aside,
// looks at it, resizes it, unmaps it (a minimised window) and maps it again, presses keys in it,
// answers its fullscreen requests, destroys it, and closes it.
//
// Tests run side by side on the one display: a window whose pixels a test reads has a corner of
// its own (top left, top right, bottom left), the others share the bottom right, and new windows
// appear in the middle, clear of all four.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>

#include "host/base/png_file.hpp"
#include "host/base/presenter.hpp"
#include "painting/emblem.hpp"
#include "support/app_support.hpp"
#include "support/display_lock.hpp"
#include "support/png.hpp"

// Xlib last: its macros (None, Bool, Status ...) would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include "x_windows.hpp"

namespace {

class AppWindow : public ::testing::Test {
protected:
  void SetUp() override {
    const char* d = std::getenv("DISPLAY");
    if (!d || !*d) GTEST_SKIP() << "DISPLAY is not set: run the window tests under xvfb-run -a";
    dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr) << "cannot open the display " << d;
    // Windows of other tests come and go between listing them and asking for their properties.
    static const XErrorHandler previous = XSetErrorHandler([](Display* display, XErrorEvent* e) {
      if (e->error_code == BadWindow || e->error_code == BadDrawable) return 0;
      return previous ? previous(display, e) : 0;
    });
    const int screen = DefaultScreen(dpy);
    if (DefaultDepth(dpy, screen) < 24 || DisplayWidth(dpy, screen) < 800 || DisplayHeight(dpy, screen) < 600)
      GTEST_SKIP() << "the window tests need a 24-bit screen of 800x600 or more: xvfb-run -a -s \"-screen 0 "
                      "1280x1024x24\"";
  }
  void TearDown() override {
    if (dpy) XCloseDisplay(dpy);
  }

  // The top-level window that the process made, once it is there.
  ::Window find_window(pid_t pid, double timeout_s = 60) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
    while (std::chrono::steady_clock::now() < deadline) {
      const std::vector<::Window> ours = qvtest::windows_of(dpy, pid);
      if (!ours.empty()) return ours.front();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
  }

  // What the screen shows of the window, as RGBA, top row first.
  host::Frame capture(::Window w) {
    XWindowAttributes a;
    XGetWindowAttributes(dpy, w, &a);
    host::Frame f;
    XImage* img = XGetImage(dpy, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (!img) return f;
    f.width = a.width;
    f.height = a.height;
    f.rgba.resize(std::size_t(f.width) * std::size_t(f.height) * 4);
    auto channel = [](unsigned long px, unsigned long mask) {
      int shift = 0;
      while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
      }
      return std::uint8_t((px >> shift) & 0xff);
    };
    for (int y = 0; y < f.height; ++y)
      for (int x = 0; x < f.width; ++x) {
        const unsigned long px = XGetPixel(img, x, y);
        std::uint8_t* p = &f.rgba[(std::size_t(y) * std::size_t(f.width) + std::size_t(x)) * 4];
        p[0] = channel(px, img->red_mask);
        p[1] = channel(px, img->green_mask);
        p[2] = channel(px, img->blue_mask);
        p[3] = 0xff;
      }
    XDestroyImage(img);
    return f;
  }

  // What a window manager sends when the user closes the window.
  void close_window(::Window w) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = long(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, w, False, NoEventMask, &ev);
    XFlush(dpy);
  }

  // A key pressed and released in the window, with a modifier key held around it.
  void press(::Window w, KeySym key, KeySym modifier = NoSymbol) {
    auto send = [&](int type, KeySym k, unsigned state) {
      XEvent ev{};
      ev.xkey.type = type;
      ev.xkey.display = dpy;
      ev.xkey.window = w;
      ev.xkey.root = DefaultRootWindow(dpy);
      // Times of their own, as the server's are: SDL takes a press at the time of one its input
      // method filtered for a copy of that one.
      ev.xkey.time = key_time_ += 10;
      ev.xkey.same_screen = True;
      ev.xkey.keycode = XKeysymToKeycode(dpy, k);
      ev.xkey.state = state;
      XSendEvent(dpy, w, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &ev);
    };
    const unsigned state = modifier == XK_Control_L ? ControlMask : modifier == XK_Alt_L ? Mod1Mask : 0;
    if (modifier != NoSymbol) send(KeyPress, modifier, 0);
    send(KeyPress, key, state);
    send(KeyRelease, key, state);
    if (modifier != NoSymbol) send(KeyRelease, modifier, state);
    XFlush(dpy);
  }

  void place(::Window w, int x, int y) {
    XMoveWindow(dpy, w, x, y);
    XSync(dpy, False);
  }
  int screen_width() { return DisplayWidth(dpy, DefaultScreen(dpy)); }
  int screen_height() { return DisplayHeight(dpy, DefaultScreen(dpy)); }

  // The program's window in the shared bottom-right corner, once its ticks reach `ticks`; use
  // through ASSERT_NO_FATAL_FAILURE.
  void show_bottom_right(qvtest::Running& app, ::Window* w, long ticks = 2) {
    *w = find_window(app.pid());
    ASSERT_NE(*w, 0u) << "no window appeared\n" << app.err();
    place(*w, screen_width() - 330, screen_height() - 490);
    ASSERT_TRUE(app.wait_for([ticks](const auto& t) { return qvtest::last_ticks(t) >= ticks; })) << app.err();
  }

  Display* dpy = nullptr;
  Time key_time_ = 1000;
};

// The part of a window manager that answers fullscreen requests (the display has no window
// manager): a window that asks is made as large as the screen, and given its old place back
// when it asks again. Kept at the bottom of the stack, so that it covers no other test's window
// (and what it shows is read through F12, not from the screen).
class FullscreenManager {
public:
  FullscreenManager(Display* dpy, ::Window w) : dpy_(dpy), w_(w) {
    state_ = XInternAtom(dpy, "_NET_WM_STATE", False);
    fullscreen_ = XInternAtom(dpy, "_NET_WM_STATE_FULLSCREEN", False);
    XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
    XLowerWindow(dpy, w);
    XSync(dpy, False);
  }
  // Answers the requests that have arrived; true when one did.
  bool serve() {
    bool served = false;
    while (XPending(dpy_)) {
      XEvent ev;
      XNextEvent(dpy_, &ev);
      if (ev.type != ClientMessage || ev.xclient.window != w_ || ev.xclient.message_type != state_) continue;
      if (Atom(ev.xclient.data.l[1]) != fullscreen_ && Atom(ev.xclient.data.l[2]) != fullscreen_) continue;
      const long action = ev.xclient.data.l[0];  // 0 remove, 1 add, 2 toggle
      const bool on = action == 1 || (action == 2 && !on_);
      if (on && !on_) {
        XWindowAttributes a;
        XGetWindowAttributes(dpy_, w_, &a);
        saved_ = {a.x, a.y, a.width, a.height};
        const int screen = DefaultScreen(dpy_);
        XMoveResizeWindow(dpy_, w_, 0, 0, unsigned(DisplayWidth(dpy_, screen)), unsigned(DisplayHeight(dpy_, screen)));
        XChangeProperty(dpy_, w_, state_, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&fullscreen_), 1);
      } else if (!on && on_) {
        XMoveResizeWindow(dpy_, w_, saved_[0], saved_[1], unsigned(saved_[2]), unsigned(saved_[3]));
        XDeleteProperty(dpy_, w_, state_);
      }
      on_ = on;
      served = true;
      XSync(dpy_, False);
    }
    return served;
  }

private:
  Display* dpy_;
  ::Window w_;
  Atom state_, fullscreen_;
  bool on_ = false;
  std::array<int, 4> saved_{};
};

// Whether the ticks of every drawView: line from index `from` on equal ticks.
bool all_at(const std::vector<std::string>& t, std::size_t from, long ticks) {
  for (std::size_t i = from; i < t.size(); ++i)
    if (t[i].rfind("drawView:", 0) == 0 && qvtest::last_ticks({t[i]}) != ticks) return false;
  return true;
}

std::size_t count_from(const std::vector<std::string>& t, std::size_t from, const std::string& prefix) {
  std::size_t n = 0;
  for (std::size_t i = from; i < t.size(); ++i) n += t[i].rfind(prefix, 0) == 0;
  return n;
}

// The lines of standard error that are not trace lines.
std::vector<std::string> messages(const std::string& err) {
  std::vector<std::string> lines;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("quorvelle: trace: ", 0) != 0) lines.push_back(line);
  return lines;
}

// Runs in the folder for as long as it lives (the program inherits it).
class InFolder {
public:
  explicit InFolder(const std::string& dir) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~InFolder() { std::filesystem::current_path(old_); }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

private:
  std::filesystem::path old_;
};

}  // namespace

TEST_F(AppWindow, ShowsTheSceneLaysOutAgainOnAResizeAndEndsWhenClosed) {
  qvtest::Running app({"--date", "2026-12-19"});
  const ::Window w = find_window(app.pid());
  ASSERT_NE(w, 0u) << "no window appeared\n" << app.err();
  // Top left, away from the centred windows of other tests that share the display.
  XMoveWindow(dpy, w, 0, 0);
  XRaiseWindow(dpy, w);
  XSync(dpy, False);
  ASSERT_TRUE(app.wait_for_line("viewLayoutSubviews: backing 320x480 ticks 1")) << app.err();
  ASSERT_TRUE(app.wait_for([](const auto& t) { return qvtest::last_ticks(t) >= 4; })) << app.err();

  const std::string dir = qvtest::make_temp_dir("qv-window");
  host::Frame shot = capture(w);
  host::write_png(dir + "/shown.png", shot, nullptr);
  ASSERT_EQ(shot.width, 320);
  ASSERT_EQ(shot.height, 480);
  for (auto [x, y] : {std::pair{0, 0}, {319, 0}, {0, 479}, {319, 479}})
    EXPECT_TRUE(qvtest::near(shot.pixel(x, y), qv::psi_background_color, 3))
        << x << "," << y << " " << qvtest::hex(shot.pixel(x, y)) << " in " << dir;
  EXPECT_TRUE(qvtest::near(shot.pixel(160, 370), qv::psi_color, 3)) << qvtest::hex(shot.pixel(160, 370));

  XResizeWindow(dpy, w, 400, 300);
  XSync(dpy, False);
  ASSERT_TRUE(app.wait_for_line("viewLayoutSubviews: backing 400x300")) << app.err();
  const long at_layout = qvtest::last_ticks(app.trace());
  ASSERT_TRUE(app.wait_for([&](const auto& t) { return qvtest::last_ticks(t) >= at_layout + 3; })) << app.err();
  shot = capture(w);
  host::write_png(dir + "/resized.png", shot, nullptr);
  ASSERT_EQ(shot.width, 400);
  ASSERT_EQ(shot.height, 300);
  for (auto [x, y] : {std::pair{0, 0}, {399, 0}, {0, 299}, {399, 299}})
    EXPECT_TRUE(qvtest::near(shot.pixel(x, y), qv::psi_background_color, 3))
        << x << "," << y << " " << qvtest::hex(shot.pixel(x, y)) << " in " << dir;

  close_window(w);
  EXPECT_EQ(app.wait_exit(), 0) << app.err();
  EXPECT_EQ(app.out(), "");
}

TEST_F(AppWindow, MinimisingPausesAndRestoringGoesOnFromTheSameFrame) {
  qvtest::Running app({"--date", "2026-12-21"});
  ::Window w = 0;
  ASSERT_NO_FATAL_FAILURE(show_bottom_right(app, &w, 3));

  // A window manager unmaps a window it minimises.
  XUnmapWindow(dpy, w);
  XSync(dpy, False);
  ASSERT_TRUE(app.wait_for_line("applicationDidEnterBackground: active false")) << app.err();
  auto t = app.trace();
  const std::size_t paused_at = t.size();
  const long ticks = qvtest::last_ticks(t);
  // The timer goes on ticking; no tick draws.
  ASSERT_TRUE(app.wait_for([&](const auto& tr) { return count_from(tr, paused_at, "drawView:") >= 6; })) << app.err();
  EXPECT_TRUE(all_at(app.trace(), paused_at, ticks)) << app.err();

  XMapWindow(dpy, w);
  XSync(dpy, False);
  ASSERT_TRUE(app.wait_for_line("applicationWillEnterForeground: active true ticks " + std::to_string(ticks)))
      << app.err();
  ASSERT_TRUE(app.wait_for([&](const auto& tr) { return qvtest::last_ticks(tr) >= ticks + 2; })) << app.err();
  t = app.trace();
  const auto resumed = std::find(t.begin(), t.end(), "drawView: ticks " + std::to_string(ticks + 1));
  EXPECT_NE(resumed, t.end()) << "the first frame after restoring continues the count\n" << app.err();

  close_window(w);
  EXPECT_EQ(app.wait_exit(), 0) << app.err();
}

// Without a display that can be reached the program says so in one line and ends, instead of
// running in SDL's invisible offscreen window.
TEST(NoDisplay, AnUnreachableDisplayEndsAtOnceWithOneLine) {
  const qvtest::DisplayLock unused(77);
  ASSERT_FALSE(unused.display().empty()) << "every display number is taken";
  const std::string x = unused.display(), wayland = "wayland-" + std::to_string(unused.number());
  const std::string dir = qvtest::make_temp_dir("qv-nodisplay");
  const std::string headless = "; use --headless to draw without a window";
  const struct {
    std::map<std::string, std::string> env;
    std::string line;
  } rows[] = {
      {{{"DISPLAY", x}, {"WAYLAND_DISPLAY", ""}},
       "quorvelle: cannot open a window: no X display at \"" + x +
           "\" and no Wayland display (WAYLAND_DISPLAY is not set)" + headless},
      // libwayland's own complaint about a missing XDG_RUNTIME_DIR does not add a line.
      {{{"DISPLAY", x}, {"WAYLAND_DISPLAY", wayland}, {"XDG_RUNTIME_DIR", ""}},
       "quorvelle: cannot open a window: no X display at \"" + x + "\" and no Wayland display at \"" + wayland + "\"" +
           headless},
      {{{"DISPLAY", x}, {"WAYLAND_DISPLAY", wayland}, {"XDG_RUNTIME_DIR", dir}},
       "quorvelle: cannot open a window: no X display at \"" + x + "\" and no Wayland display at \"" + wayland + "\"" +
           headless},
      // A driver the user names is the one tried.
      {{{"DISPLAY", x}, {"SDL_VIDEODRIVER", "x11"}},
       "quorvelle: cannot open a window with SDL_VIDEODRIVER=x11 (x11 not available)" + headless},
  };
  for (const auto& r : rows) {
    auto env = r.env;
    env.emplace("SDL_VIDEODRIVER", "");
    const auto res = qvtest::run_quorvelle({"--output", dir + "/frames", "--date", "2026-12-21"}, env, 60);
    EXPECT_EQ(res.exit_code, 1) << res.err;
    EXPECT_EQ(messages(res.err), std::vector<std::string>{r.line});
    EXPECT_EQ(res.out, "");
    EXPECT_EQ(qvtest::frame_files(dir + "/frames"), std::vector<std::string>{}) << "a frame was drawn";
  }
}

TEST_F(AppWindow, EscapeQAndCtrlQEndTheProgramAsClosingDoes) {
  const struct {
    KeySym key, modifier;
    const char* name;
  } rows[] = {{XK_Escape, NoSymbol, "Escape"}, {XK_q, NoSymbol, "q"}, {XK_q, XK_Control_L, "Ctrl+Q"}};
  for (const auto& r : rows) {
    qvtest::Running app({"--date", "2026-12-21"});
    ::Window w = 0;
    ASSERT_NO_FATAL_FAILURE(show_bottom_right(app, &w));
    press(w, r.key, r.modifier);
    EXPECT_EQ(app.wait_exit(), 0) << r.name << "\n" << app.err();
    EXPECT_EQ(messages(app.err()), std::vector<std::string>{}) << r.name;
    EXPECT_EQ(app.out(), "");
  }
}

TEST_F(AppWindow, SpacePausesAndResumesTheTicksWithTheFrameStayingOnScreen) {
  qvtest::Running app({"--date", "2026-12-19"});
  const ::Window w = find_window(app.pid());
  ASSERT_NE(w, 0u) << "no window appeared\n" << app.err();
  place(w, 0, screen_height() - 490);
  ASSERT_TRUE(app.wait_for([](const auto& t) { return qvtest::last_ticks(t) >= 3; })) << app.err();

  press(w, XK_space);
  ASSERT_TRUE(app.wait_for_line("applicationDidEnterBackground: active false")) << app.err();
  const std::size_t paused_at = app.trace().size();
  const long ticks = qvtest::last_ticks(app.trace());
  const host::Frame at_pause = capture(w);
  // The timer goes on; no tick draws, and the screen keeps the last frame.
  ASSERT_TRUE(app.wait_for([&](const auto& tr) { return count_from(tr, paused_at, "drawView:") >= 6; })) << app.err();
  EXPECT_TRUE(all_at(app.trace(), paused_at, ticks)) << app.err();
  const host::Frame later = capture(w);
  EXPECT_TRUE(later.rgba == at_pause.rgba) << "the frame on screen changed while paused";
  EXPECT_TRUE(qvtest::near(later.pixel(160, 370), qv::psi_color, 3)) << qvtest::hex(later.pixel(160, 370));

  press(w, XK_space);
  ASSERT_TRUE(app.wait_for_line("applicationWillEnterForeground: active true ticks " + std::to_string(ticks)))
      << app.err();
  ASSERT_TRUE(app.wait_for([&](const auto& tr) { return qvtest::last_ticks(tr) >= ticks + 2; })) << app.err();
  const auto t = app.trace();
  EXPECT_NE(std::find(t.begin(), t.end(), "drawView: ticks " + std::to_string(ticks + 1)), t.end())
      << "the first frame after resuming continues the count\n"
      << app.err();

  press(w, XK_Escape);
  EXPECT_EQ(app.wait_exit(), 0) << app.err();
}

TEST_F(AppWindow, MWarnsAndNoOtherKeyDoes) {
  qvtest::Running app({"--date", "2026-12-21"});
  ::Window w = 0;
  ASSERT_NO_FATAL_FAILURE(show_bottom_right(app, &w));
  // Keys are handled in order: once m's warning is there, the others before it have been seen.
  const KeySym others[] = {XK_a, XK_Shift_L, XK_Control_L, XK_Alt_L, XK_Return, XK_F1, XK_n};
  for (KeySym k : others) press(w, k);
  press(w, XK_m, XK_Control_L);
  press(w, XK_m);
  ASSERT_TRUE(app.wait_for_line("applicationDidReceiveMemoryWarning:")) << app.err();
  const long ticks = qvtest::last_ticks(app.trace());
  ASSERT_TRUE(app.wait_for([&](const auto& t) { return qvtest::last_ticks(t) >= ticks + 2; })) << app.err();
  EXPECT_EQ(count_from(app.trace(), 0, "applicationDidReceiveMemoryWarning:"), 1u) << app.err();
  press(w, XK_Escape);
  EXPECT_EQ(app.wait_exit(), 0) << app.err();
  EXPECT_EQ(messages(app.err()), std::vector<std::string>{});
}

TEST_F(AppWindow, F11AndAltEnterLayTheViewOutAtTheScreensSizeAndBack) {
  const std::string dir = qvtest::make_temp_dir("qv-fullscreen");
  qvtest::Running app({"--date", "2026-12-19"}, {{"XDG_PICTURES_DIR", dir}});  // for the screenshot
  const ::Window w = find_window(app.pid());
  ASSERT_NE(w, 0u) << "no window appeared\n" << app.err();
  FullscreenManager wm(dpy, w);
  ASSERT_TRUE(app.wait_for_line("viewLayoutSubviews: backing 320x480 ticks 1")) << app.err();
  const std::string full =
      "viewLayoutSubviews: backing " + std::to_string(screen_width()) + "x" + std::to_string(screen_height());
  const std::string windowed = "viewLayoutSubviews: backing 320x480";
  auto layouts = [&](const std::string& prefix, std::size_t n) {
    return app.wait_for([&](const auto& t) {
      wm.serve();
      return count_from(t, 0, prefix) >= n;
    });
  };
  press(w, XK_F11);
  ASSERT_TRUE(layouts(full, 1)) << app.err();
  XWindowAttributes a;
  XGetWindowAttributes(dpy, w, &a);
  EXPECT_EQ(a.width, screen_width());
  EXPECT_EQ(a.height, screen_height());
  press(w, XK_F11);
  ASSERT_TRUE(layouts(windowed, 2)) << app.err();

  // Paused, fullscreen draws no frame: the one on screen is shown at the new size.
  press(w, XK_space);
  ASSERT_TRUE(app.wait_for_line("applicationDidEnterBackground: active false")) << app.err();
  press(w, XK_Return, XK_Alt_L);
  ASSERT_TRUE(layouts(full, 2)) << app.err();
  press(w, XK_F12);
  ASSERT_TRUE(app.wait_for([&](const auto&) { return !messages(app.err()).empty(); })) << app.err();
  const std::string line = messages(app.err()).front();
  const std::string prefix = "quorvelle: saved the frame on screen as ";
  ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
  host::Frame shot;
  std::string why;
  ASSERT_TRUE(qvtest::read_png(line.substr(prefix.size()), shot, &why)) << why;
  ASSERT_EQ(shot.width, screen_width());
  ASSERT_EQ(shot.height, screen_height());
  for (auto [x, y] : {std::pair{0, 0}, {shot.width - 1, 0}, {0, shot.height - 1}, {shot.width - 1, shot.height - 1}})
    EXPECT_TRUE(qvtest::near(shot.pixel(x, y), qv::psi_background_color, 3))
        << x << "," << y << " " << qvtest::hex(shot.pixel(x, y));
  press(w, XK_Return, XK_Alt_L);
  ASSERT_TRUE(layouts(windowed, 3)) << app.err();
  press(w, XK_space);
  ASSERT_TRUE(app.wait_for_line("applicationWillEnterForeground: active true")) << app.err();

  press(w, XK_Escape);
  EXPECT_EQ(app.wait_exit(), 0) << app.err();
  EXPECT_EQ(messages(app.err()).size(), 1u) << app.err();
}

// As from the menu of a desktop whose pictures folder has its own name: there, not in the current
// folder, and the line names the full path.
TEST_F(AppWindow, F12SavesTheFrameOnScreenInThePicturesFolder) {
  const std::string dir = qvtest::make_temp_dir("qv-f12"), home = qvtest::make_temp_dir("qv-f12-home");
  const std::string pictures = home + "/Bilder";
  for (const std::string& d : {home + "/.config", pictures}) ASSERT_EQ(mkdir(d.c_str(), 0700), 0) << d;
  std::ofstream(home + "/.config/user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
  std::unique_ptr<qvtest::Running> app;
  {
    InFolder here(dir);
    app = std::make_unique<qvtest::Running>(
        std::vector<std::string>{"--date", "2026-12-21"},
        std::map<std::string, std::string>{{"HOME", home}, {"XDG_CONFIG_HOME", ""}, {"XDG_PICTURES_DIR", ""}});
  }
  const ::Window w = find_window(app->pid());
  ASSERT_NE(w, 0u) << "no window appeared\n" << app->err();
  place(w, screen_width() - 330, 0);
  ASSERT_TRUE(app->wait_for([](const auto& t) { return qvtest::last_ticks(t) >= 3; })) << app->err();
  // Paused, so that the frame on screen is still the same one when the key arrives.
  press(w, XK_space);
  ASSERT_TRUE(app->wait_for_line("applicationDidEnterBackground: active false")) << app->err();
  const host::Frame on_screen = capture(w);
  press(w, XK_F12);
  const std::regex saved("quorvelle: saved the frame on screen as " + pictures +
                         "/(quorvelle-[0-9]{8}-[0-9]{6}-[0-9]{3}\\.png)");
  std::smatch m;
  std::string line;
  ASSERT_TRUE(app->wait_for([&](const auto&) {
    const auto lines = messages(app->err());
    if (lines.empty()) return false;
    line = lines.front();
    return true;
  })) << app->err();
  ASSERT_TRUE(std::regex_match(line, m, saved)) << line;
  EXPECT_EQ(qvtest::frame_files(pictures), std::vector<std::string>{m[1]});
  EXPECT_EQ(qvtest::frame_files(dir), std::vector<std::string>{}) << "a file in the current folder";
  host::Frame png;
  std::string why;
  ASSERT_TRUE(qvtest::read_png(pictures + "/" + std::string(m[1]), png, &why)) << why;
  ASSERT_EQ(png.width, on_screen.width);
  ASSERT_EQ(png.height, on_screen.height);
  EXPECT_TRUE(png.rgba == on_screen.rgba) << "the PNG is not the frame on screen: " << dir;
  press(w, XK_Escape);
  EXPECT_EQ(app->wait_exit(), 0) << app->err();
}

// Another X client destroying the window (as xkill-like tools do), or closing the connection:
// one line and status 1, not Xlib's report; also while paused, when no frame is being drawn.
TEST_F(AppWindow, TheWindowGoneUnderUsEndsWithOneLineAndStatus1) {
  const std::string display = std::getenv("DISPLAY");
  const struct {
    const char* what;
    bool pause_first;
    bool kill_client;
    std::string line;
  } rows[] = {
      {"destroyed", false, false, "quorvelle: the window was destroyed by another X client"},
      {"destroyed while paused", true, false, "quorvelle: the window was destroyed by another X client"},
      {"connection killed", false, true, "quorvelle: lost the connection to the X display " + display},
  };
  for (const auto& r : rows) {
    qvtest::Running app({"--date", "2026-12-21"});
    ::Window w = 0;
    ASSERT_NO_FATAL_FAILURE(show_bottom_right(app, &w));
    if (r.pause_first) {
      press(w, XK_space);
      ASSERT_TRUE(app.wait_for_line("applicationDidEnterBackground: active false")) << app.err();
    }
    if (r.kill_client)
      XKillClient(dpy, w);
    else
      XDestroyWindow(dpy, w);
    XSync(dpy, False);
    EXPECT_EQ(app.wait_exit(), 1) << r.what << "\n" << app.err();
    EXPECT_EQ(messages(app.err()), std::vector<std::string>{r.line}) << r.what;
  }
}

// The icon is read beside the program, else from the installed icon theme; without one the
// window has none, and nothing is said.
TEST_F(AppWindow, TheWindowIconIsFoundBesideTheProgramOrInTheIconTheme) {
  host::Frame icon;
  icon.width = icon.height = 64;
  icon.rgba.resize(64 * 64 * 4);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      std::uint8_t* p = &icon.rgba[std::size_t(y * 64 + x) * 4];
      p[0] = x < 32 ? 0xff : 0;
      p[2] = x < 32 ? 0 : 0xff;
      p[3] = 0xff;
    }
  namespace fs = std::filesystem;
  const struct {
    const char* what;
    const char* program;  // relative to a fresh folder
    const char* icon;     // the same; nothing for none
  } rows[] = {
      {"beside the program", "quorvelle", "icons/quorvelle-64.png"},
      {"installed", "bin/quorvelle", "share/icons/hicolor/64x64/apps/quorvelle.png"},
      {"none", "quorvelle", nullptr},
  };
  const Atom net_wm_icon = XInternAtom(dpy, "_NET_WM_ICON", False);
  for (const auto& r : rows) {
    const fs::path root = qvtest::make_temp_dir("qv-icon");
    fs::create_directories((root / r.program).parent_path());
    fs::copy_file(qvtest::binary(), root / r.program);
    if (r.icon) {
      fs::create_directories((root / r.icon).parent_path());
      ASSERT_TRUE(host::write_png(root / r.icon, icon, nullptr));
    }
    qvtest::Running app({"--nib", qvtest::main_nib(), "--date", "2026-12-21"}, {}, root / r.program);
    ::Window w = 0;
    ASSERT_NO_FATAL_FAILURE(show_bottom_right(app, &w));
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    ASSERT_EQ(XGetWindowProperty(dpy, w, net_wm_icon, 0, 2 + 64 * 64, False, XA_CARDINAL, &type, &format, &items,
                                 &after, &data),
              Success);
    if (r.icon) {
      ASSERT_EQ(items, 2u + 64 * 64) << r.what;
      const unsigned long* v = reinterpret_cast<const unsigned long*>(data);
      EXPECT_EQ(v[0], 64u);
      EXPECT_EQ(v[1], 64u);
      EXPECT_EQ(v[2] & 0xffffffff, 0xffff0000u) << r.what;       // ARGB, top left
      EXPECT_EQ(v[2 + 63] & 0xffffffff, 0xff0000ffu) << r.what;  // top right
    } else {
      EXPECT_EQ(items, 0u) << r.what;
    }
    if (data) XFree(data);
    press(w, XK_Escape);
    EXPECT_EQ(app.wait_exit(), 0) << r.what << "\n" << app.err();
    EXPECT_EQ(messages(app.err()), std::vector<std::string>{}) << r.what;
  }
}

namespace {

// Waits for an event on d that is the one wanted; false after 60 s, a bound only a fault reaches.
bool event_comes(Display* d, const std::function<bool(const XEvent&)>& wanted) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < until) {
    if (XPending(d) == 0) {
      pollfd p{ConnectionNumber(d), POLLIN, 0};
      poll(&p, 1, 100);
      continue;
    }
    XEvent e;
    XNextEvent(d, &e);
    if (wanted(e)) return true;
  }
  return false;
}

// An X server of the test's own (Xvfb), for a window manager of the test's choice.
class OwnXServer : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* tool : {"/usr/bin/Xvfb", "/usr/bin/openbox", "/usr/bin/xdotool"})
      if (access(tool, X_OK) != 0) GTEST_SKIP() << tool << " is needed (scripts/deps test installs it)";
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    xvfb_ = spawn({"Xvfb", "-displayfd", std::to_string(ready[1]), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
                  {}, ready[1]);
    close(ready[1]);
    display_ = read_line(ready[0], 60);
    display_.insert(0, 1, ':');  // GCC 12 at -O3 takes ":" + string for an overlapping copy
    close(ready[0]);
    ASSERT_NE(display_, ":") << "Xvfb did not start";
  }
  void TearDown() override {
    if (xvfb_ > 0) {
      kill(xvfb_, SIGTERM);
      waitpid(xvfb_, nullptr, 0);
    }
  }
  // A program in the background with the environment set; its output to /dev/null, keep_fd kept.
  static pid_t spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                     int keep_fd = -1) {
    const pid_t pid = fork();
    if (pid == 0) {
      const int null = open("/dev/null", O_RDWR);
      for (int fd : {0, 1, 2}) dup2(null, fd);
      for (int fd = 3; fd < 256; ++fd)
        if (fd != keep_fd) close(fd);
      qvtest::apply_env(env);
      std::vector<char*> args = qvtest::c_argv(argv);
      execvp(args[0], args.data());
      _exit(127);
    }
    return pid;
  }
  // One line from the pipe, waiting at most timeout_s.
  static std::string read_line(int fd, double timeout_s) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
    fcntl(fd, F_SETFL, O_NONBLOCK);
    while (std::chrono::steady_clock::now() < deadline) {
      char c;
      const ssize_t n = read(fd, &c, 1);
      if (n == 1 && c == '\n') return line;
      if (n == 1) line += c;
      if (n == 0) return line;
      if (n < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return line;
  }

  std::string display_;
  pid_t xvfb_ = -1;
};

// A real window manager on it (openbox): the window is reparented into the manager's frame,
// focused when it appears, made fullscreen by the manager, and closed by it (Alt+F4,
// WM_DELETE_WINDOW). xdotool stands for the user's keys and for another client.
class UnderOpenbox : public OwnXServer {
protected:
  void SetUp() override {
    OwnXServer::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    home_ = qvtest::make_temp_dir("qv-openbox");
    ASSERT_TRUE(start_manager()) << "openbox did not take the display " << display_;
  }
  void TearDown() override {
    if (openbox_ > 0) {
      kill(openbox_, SIGTERM);
      waitpid(openbox_, nullptr, 0);
    }
    OwnXServer::TearDown();
  }

  // openbox sets the root's _NET_SUPPORTING_WM_CHECK as it starts, before it reads the windows
  // that are there: a window mapped then is never managed. Its start-up command runs once it is
  // ready, and names a window of ours.
  bool start_manager() {
    Display* d = XOpenDisplay(display_.c_str());
    if (!d) return false;
    const Window marker = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(d, marker, PropertyChangeMask);
    XSync(d, False);
    openbox_ =
        spawn({"openbox", "--sm-disable", "--startup", "xdotool set_window --name ready " + std::to_string(marker)},
              {{"DISPLAY", display_}, {"HOME", home_}});
    const bool ready =
        event_comes(d, [marker](const XEvent& e) { return e.type == PropertyNotify && e.xproperty.window == marker; });
    XCloseDisplay(d);
    return ready;
  }
  // Waits, on the root window's property changes, until the property holds one value that done
  // takes; false when it does not within a minute.
  bool root_property_until(const char* name, Atom type, const std::function<bool(unsigned long)>& done) const {
    Display* d = XOpenDisplay(display_.c_str());
    if (!d) return false;
    const Window root = DefaultRootWindow(d);
    const Atom property = XInternAtom(d, name, False);
    XSelectInput(d, root, PropertyChangeMask);  // before the first look, so that no change is missed
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool held = false;
    while (!held && std::chrono::steady_clock::now() < until) {
      Atom got = 0;
      int format = 0;
      unsigned long items = 0, after = 0;
      unsigned char* data = nullptr;
      held =
          XGetWindowProperty(d, root, property, 0, 1, False, type, &got, &format, &items, &after, &data) == Success &&
          items == 1 && done(*reinterpret_cast<unsigned long*>(data));
      if (data) XFree(data);
      while (!held && XPending(d) == 0 && std::chrono::steady_clock::now() < until) {
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        poll(&p, 1, 100);
      }
      while (XPending(d) > 0) {
        XEvent e;
        XNextEvent(d, &e);
      }
    }
    XCloseDisplay(d);
    return held;
  }
  qvtest::ChildResult xdotool(std::vector<std::string> args) const {
    args.insert(args.begin(), "xdotool");
    return qvtest::run_command(args, {{"DISPLAY", display_}}, 120);
  }
  std::unique_ptr<qvtest::Running> run(std::vector<std::string> args = {"--date", "2026-12-21"}) const {
    return std::make_unique<qvtest::Running>(
        std::move(args),
        std::map<std::string, std::string>{{"DISPLAY", display_}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}});
  }
  // The program's window once it is there, drawn and focused by the manager; 0 when not.
  std::string shown_window(qvtest::Running& app) const {
    const auto found = xdotool({"search", "--sync", "--pid", std::to_string(app.pid())});
    std::istringstream in(found.out);
    std::string w;
    in >> w;
    if (w.empty() || !app.wait_for([](const auto& t) { return qvtest::last_ticks(t) >= 3; }, 120)) return {};
    const unsigned long id = std::stoul(w);
    return root_property_until("_NET_ACTIVE_WINDOW", XA_WINDOW, [id](unsigned long active) { return active == id; })
               ? w
               : std::string();
  }

  std::string home_;
  pid_t openbox_ = -1;
};

}  // namespace

// A manager that takes the root's redirection and never maps the window: the run ends at the
// window's deadline, with one line and status 1, where SDL alone would wait for ever.
TEST_F(OwnXServer, AWindowTheManagerNeverMapsEndsTheRunAtItsDeadline) {
  Display* wm = XOpenDisplay(display_.c_str());
  ASSERT_NE(wm, nullptr);
  XSelectInput(wm, DefaultRootWindow(wm), SubstructureRedirectMask);
  XSync(wm, False);
  qvtest::Running app(
      {"--date", "2026-12-21"},
      {{"DISPLAY", display_}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}, {"QV_TEST_DEADLINE_SCALE", "0.1"}});
  const bool asked = event_comes(wm, [](const XEvent& e) { return e.type == MapRequest; });
  EXPECT_TRUE(asked) << "the program never asked to map its window\n" << app.err();
  EXPECT_EQ(app.wait_exit(), 1) << app.err();
  EXPECT_EQ(messages(app.err()),
            std::vector<std::string>{"quorvelle: the window was not shown in 1 s: the window manager did not map it; "
                                     "use --headless to draw without a window"});
  XCloseDisplay(wm);
}

// The ways a window under a window manager ends: closed by the manager, Escape, destroyed by
// another client (one line and status 1, at once: SDL's teardown of the destroyed window would
// wait for ever for its unmapping).
TEST_F(UnderOpenbox, ClosingEscapeAndAnotherClientsDestroyEndTheRun) {
  const struct {
    const char* what;
    std::vector<std::string> command;  // xdotool's; "WINDOW" stands for the window's id
    int status;
    std::vector<std::string> lines;
  } rows[] = {
      {"closed by the manager (Alt+F4)", {"windowactivate", "--sync", "WINDOW", "key", "alt+F4"}, 0, {}},
      {"Escape", {"windowactivate", "--sync", "WINDOW", "key", "Escape"}, 0, {}},
      {"destroyed by another client",
       {"windowclose", "WINDOW"},
       1,
       {"quorvelle: the window was destroyed by another X client"}},
  };
  for (const auto& r : rows) {
    auto app = run();
    const std::string w = shown_window(*app);
    ASSERT_NE(w, "") << r.what << ": no window was shown and focused\n" << app->err();
    std::vector<std::string> command = r.command;
    for (std::string& arg : command)
      if (arg == "WINDOW") arg = w;
    const auto done = xdotool(command);
    EXPECT_EQ(done.exit_code, 0) << r.what << ": " << done.err;
    EXPECT_EQ(app->wait_exit(), r.status) << r.what << "\n" << app->err();
    EXPECT_EQ(messages(app->err()), r.lines) << r.what;
  }
}

// F11 asks the manager for fullscreen: the view lays out at the screen's size, and back.
TEST_F(UnderOpenbox, F11IsFullscreenAtTheScreensSizeAndBack) {
  auto app = run();
  const std::string w = shown_window(*app);
  ASSERT_NE(w, "") << app->err();
  const auto layouts = [&](const std::string& size) {
    std::size_t n = 0;
    for (const std::string& line : app->trace()) n += line.rfind("viewLayoutSubviews: backing " + size, 0) == 0;
    return n;
  };
  ASSERT_EQ(xdotool({"windowactivate", "--sync", w, "key", "F11"}).exit_code, 0);
  ASSERT_TRUE(app->wait_for([&](const auto&) { return layouts("1280x1024") == 1; })) << app->err();
  ASSERT_EQ(xdotool({"windowactivate", "--sync", w, "key", "F11"}).exit_code, 0);
  ASSERT_TRUE(app->wait_for([&](const auto&) { return layouts("320x480") == 2; })) << app->err();
  ASSERT_EQ(xdotool({"windowactivate", "--sync", w, "key", "Escape"}).exit_code, 0);
  EXPECT_EQ(app->wait_exit(), 0) << app->err();
  EXPECT_EQ(messages(app->err()), std::vector<std::string>{});
}

// --fullscreen: the manager shows the window at the screen's size from the start; F11 leaves it.
TEST_F(UnderOpenbox, FullscreenStartsAtTheScreensSizeAndF11LeavesIt) {
  auto app = run({"--fullscreen", "--date", "2026-12-21"});
  const std::string w = shown_window(*app);
  ASSERT_NE(w, "") << app->err();
  // Whether the trace lays out at the first size and later at the second (empty: none needed).
  const auto laid_out = [](const std::vector<std::string>& t, const std::string& first, const std::string& then) {
    std::size_t i = 0;
    while (i < t.size() && t[i].rfind("viewLayoutSubviews: backing " + first, 0) != 0) ++i;
    if (i == t.size()) return false;
    if (then.empty()) return true;
    while (++i < t.size())
      if (t[i].rfind("viewLayoutSubviews: backing " + then, 0) == 0) return true;
    return false;
  };
  ASSERT_TRUE(app->wait_for([&](const auto& t) { return laid_out(t, "1280x1024", ""); })) << app->err();
  ASSERT_EQ(xdotool({"windowactivate", "--sync", w, "key", "F11"}).exit_code, 0);
  ASSERT_TRUE(app->wait_for([&](const auto& t) { return laid_out(t, "1280x1024", "320x480"); })) << app->err();
  ASSERT_EQ(xdotool({"windowactivate", "--sync", w, "key", "Escape"}).exit_code, 0);
  EXPECT_EQ(app->wait_exit(), 0) << app->err();
  EXPECT_EQ(messages(app->err()), std::vector<std::string>{});
}

// Escape held down on the X server as the window appears repeats into it once it has the
// keyboard: that is no press, and the run goes on; a press after letting it go ends it.
TEST_F(UnderOpenbox, AKeyHeldDownBeforeTheWindowAppearsIsNoPress) {
  ASSERT_EQ(xdotool({"keydown", "Escape"}).exit_code, 0);
  auto app = run();
  const std::string w = shown_window(*app);
  ASSERT_NE(w, "") << app->err();
  const long ticks = qvtest::last_ticks(app->trace());
  EXPECT_TRUE(app->wait_for([&](const auto& t) { return qvtest::last_ticks(t) >= ticks + 6; }))
      << "the held key ended the run\n"
      << app->err();
  // Another key between the release and the press: SDL takes a release that the X server stamps
  // within 2 ms of a press of the same key for an autorepeat, and drops it, as a loaded server does.
  ASSERT_EQ(xdotool({"keyup", "Escape", "key", "Shift_L"}).exit_code, 0);
  ASSERT_EQ(xdotool({"windowactivate", "--sync", w, "key", "Escape"}).exit_code, 0);
  EXPECT_EQ(app->wait_exit(), 0) << app->err();
  EXPECT_EQ(messages(app->err()), std::vector<std::string>{});
}

// A window lost after frames went into the video is a failed run: with --overwrite, the earlier
// video stays as it was, and nothing of the run's is left beside it.
TEST_F(AppWindow, AWindowLostAfterItsFramesKeepsTheEarlierVideo) {
  const std::string dir = qvtest::make_temp_dir("qv-lostvideo"), video = dir + "/v.y4m";
  std::ofstream(video) << "earlier";
  qvtest::Running app({"--date", "2026-12-21", "--video", video, "--overwrite"});
  ::Window w = 0;
  ASSERT_NO_FATAL_FAILURE(show_bottom_right(app, &w, 4));
  XDestroyWindow(dpy, w);
  XSync(dpy, False);
  EXPECT_EQ(app.wait_exit(), 1) << app.err();
  EXPECT_EQ(messages(app.err()), std::vector<std::string>{"quorvelle: the window was destroyed by another X client"});
  EXPECT_EQ(qvtest::read_file(video), "earlier");
  EXPECT_EQ(qvtest::names_in(dir), std::vector<std::string>{"v.y4m"});
}

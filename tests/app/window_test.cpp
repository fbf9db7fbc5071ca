// The built application in a window on the X display the tests run under (xvfb-run -a). The
// test drives the window from outside, as a user and a window manager would: it moves it aside,
// looks at it, resizes it, unmaps it (a minimised window) and maps it again, and closes it.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "app_support.hpp"
#include "painting/emblem.hpp"

// Xlib last: its macros (None, Bool, Status ...) would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

class AppWindow : public ::testing::Test {
protected:
  void SetUp() override {
    const char* d = std::getenv("DISPLAY");
    if (!d || !*d) GTEST_SKIP() << "DISPLAY is not set: run the window tests under xvfb-run -a";
    dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr) << "cannot open the display " << d;
    const int screen = DefaultScreen(dpy);
    if (DefaultDepth(dpy, screen) < 24 || DisplayWidth(dpy, screen) < 800 || DisplayHeight(dpy, screen) < 600)
      GTEST_SKIP() << "the window tests need a 24-bit screen of 800x600 or more: xvfb-run -a -s \"-screen 0 "
                      "1280x1024x24\"";
  }
  void TearDown() override {
    if (dpy) XCloseDisplay(dpy);
  }

  // The top-level window that the process made, once it is there.
  ::Window find_window(pid_t pid, double timeout_s = 20) {
    const Atom pid_atom = XInternAtom(dpy, "_NET_WM_PID", False);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
    while (std::chrono::steady_clock::now() < deadline) {
      ::Window root_ret, parent, *children = nullptr;
      unsigned n = 0;
      XQueryTree(dpy, DefaultRootWindow(dpy), &root_ret, &parent, &children, &n);
      ::Window found = 0;
      for (unsigned i = 0; i < n && !found; ++i) {
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(dpy, children[i], pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                               &data) == Success &&
            data && items == 1 && *reinterpret_cast<unsigned long*>(data) == static_cast<unsigned long>(pid))
          found = children[i];
        if (data) XFree(data);
      }
      if (children) XFree(children);
      if (found) return found;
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

  Display* dpy = nullptr;
};

// Whether the ticks of every drawView: line from index `from` on equal ticks.
bool all_at(const std::vector<std::string>& t, std::size_t from, long ticks) {
  for (std::size_t i = from; i < t.size(); ++i)
    if (t[i].rfind("drawView:", 0) == 0 && apptest::last_ticks({t[i]}) != ticks) return false;
  return true;
}

std::size_t count_from(const std::vector<std::string>& t, std::size_t from, const std::string& prefix) {
  std::size_t n = 0;
  for (std::size_t i = from; i < t.size(); ++i) n += t[i].rfind(prefix, 0) == 0;
  return n;
}

}  // namespace

TEST_F(AppWindow, ShowsTheSceneLaysOutAgainOnAResizeAndEndsWhenClosed) {
  apptest::Running app({"--date", "2026-12-19"});
  const ::Window w = find_window(app.pid());
  ASSERT_NE(w, 0u) << "no window appeared\n" << app.err();
  // Top left, away from the centred windows of other tests that share the display.
  XMoveWindow(dpy, w, 0, 0);
  XRaiseWindow(dpy, w);
  XSync(dpy, False);
  ASSERT_TRUE(app.wait_for_line("viewLayoutSubviews: backing 320x480 ticks 1")) << app.err();
  ASSERT_TRUE(app.wait_for([](const auto& t) { return apptest::last_ticks(t) >= 4; })) << app.err();

  const std::string dir = qvtest::make_temp_dir("qv-window");
  host::Frame shot = capture(w);
  apptest::write_png(dir + "/shown.png", shot);
  ASSERT_EQ(shot.width, 320);
  ASSERT_EQ(shot.height, 480);
  for (auto [x, y] : {std::pair{0, 0}, {319, 0}, {0, 479}, {319, 479}})
    EXPECT_TRUE(apptest::near(shot.pixel(x, y), qv::psi_background_color, 3))
        << x << "," << y << " " << apptest::hex(shot.pixel(x, y)) << " in " << dir;
  EXPECT_TRUE(apptest::near(shot.pixel(160, 370), qv::psi_color, 3)) << apptest::hex(shot.pixel(160, 370));

  XResizeWindow(dpy, w, 400, 300);
  XSync(dpy, False);
  ASSERT_TRUE(app.wait_for_line("viewLayoutSubviews: backing 400x300")) << app.err();
  const long at_layout = apptest::last_ticks(app.trace());
  ASSERT_TRUE(app.wait_for([&](const auto& t) { return apptest::last_ticks(t) >= at_layout + 3; })) << app.err();
  shot = capture(w);
  apptest::write_png(dir + "/resized.png", shot);
  ASSERT_EQ(shot.width, 400);
  ASSERT_EQ(shot.height, 300);
  for (auto [x, y] : {std::pair{0, 0}, {399, 0}, {0, 299}, {399, 299}})
    EXPECT_TRUE(apptest::near(shot.pixel(x, y), qv::psi_background_color, 3))
        << x << "," << y << " " << apptest::hex(shot.pixel(x, y)) << " in " << dir;

  close_window(w);
  EXPECT_EQ(app.wait_exit(), 0) << app.err();
  EXPECT_EQ(app.out(), "");
}

TEST_F(AppWindow, MinimisingPausesAndRestoringGoesOnFromTheSameFrame) {
  apptest::Running app({"--date", "2026-12-21"});
  const ::Window w = find_window(app.pid());
  ASSERT_NE(w, 0u) << "no window appeared\n" << app.err();
  XMoveWindow(dpy, w, DisplayWidth(dpy, DefaultScreen(dpy)) - 330, DisplayHeight(dpy, DefaultScreen(dpy)) - 490);
  XSync(dpy, False);
  ASSERT_TRUE(app.wait_for([](const auto& t) { return apptest::last_ticks(t) >= 3; })) << app.err();

  // A window manager unmaps a window it minimises.
  XUnmapWindow(dpy, w);
  XSync(dpy, False);
  ASSERT_TRUE(app.wait_for_line("applicationDidEnterBackground: active false")) << app.err();
  auto t = app.trace();
  const std::size_t paused_at = t.size();
  const long ticks = apptest::last_ticks(t);
  // The timer goes on ticking; no tick draws.
  ASSERT_TRUE(app.wait_for([&](const auto& tr) { return count_from(tr, paused_at, "drawView:") >= 6; })) << app.err();
  EXPECT_TRUE(all_at(app.trace(), paused_at, ticks)) << app.err();

  XMapWindow(dpy, w);
  XSync(dpy, False);
  ASSERT_TRUE(app.wait_for_line("applicationWillEnterForeground: active true ticks " + std::to_string(ticks)))
      << app.err();
  ASSERT_TRUE(app.wait_for([&](const auto& tr) { return apptest::last_ticks(tr) >= ticks + 2; })) << app.err();
  t = app.trace();
  const auto resumed = std::find(t.begin(), t.end(), "drawView: ticks " + std::to_string(ticks + 1));
  EXPECT_NE(resumed, t.end()) << "the first frame after restoring continues the count\n" << app.err();

  close_window(w);
  EXPECT_EQ(app.wait_exit(), 0) << app.err();
}

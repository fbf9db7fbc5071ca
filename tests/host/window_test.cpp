// The SDL2 window presenter on a real X display (the tests run under xvfb-run -a).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/display/window.hpp"
#include "host/eagl/EAGLContext.hpp"
#include "host/uikit/UIApplication.hpp"
#include "test_app.hpp"

using namespace host;

namespace {

// Drives a window presenter on an X display together with a key window and its GL view. One test
// follows a presented frame to the screen and a window resize back to a new layout; the other
// hands SDL events straight to the presenter and compares the callbacks they cause. Those
// callbacks write into a list kept by the fixture, except for a resize, which goes to the
// application. SetUp builds the context, the view tree and then the presenter, and TearDown
// detaches each before letting it go.
class Window : public ::testing::Test {
protected:
  void SetUp() override {
    const char* d = std::getenv("DISPLAY");
    // Skipping leaves the members null, and TearDown still runs, so it tests them before use.
    if (!d || !*d) GTEST_SKIP() << "DISPLAY is not set: run the window tests under xvfb-run -a";
    qvtest::register_test_app_classes();
    ctx = static_cast<EAGLContext*>(msgSend(EAGLContext_class(), sel_registerName("alloc")))->initWithAPI(1);
    ASSERT_NE(ctx, nullptr);
    ASSERT_TRUE(EAGLContext::setCurrentContext(ctx));
    app = UIApplication::sharedApplication();
    window = static_cast<UIWindow*>(alloc_init(UIWindow_class()));
    window->setFrame({{0, 0}, {160, 120}});
    view = UIView::make(Class::named("TaGLView"), {});
    window->setRootView(view);
    app->setKeyWindow(window);
    display::WindowEvents ev;
    // The callback carries no scale, so 1.0 is passed and one pixel is one point: a 200x150 window
    // gives a 200x150 view.
    ev.resized = [this](int w, int h) { app->windowResized(w, h, 1.0); };
    ev.background = [this] { events.push_back("background"); };
    ev.foreground = [this] { events.push_back("foreground"); };
    ev.memory_warning = [this] { events.push_back("memory warning"); };
    ev.closed = [this] { events.push_back("closed"); };
    std::string error;
    win = display::WindowPresenter::open("Quorvelle test", 160, 120, ev, &error);
    ASSERT_NE(win, nullptr) << error;
    display::set_presenter(win.get());
  }
  void TearDown() override {
    // The presenter was registered as a bare pointer, so it is withdrawn before the reset destroys
    // it.
    display::set_presenter(nullptr);
    win.reset();
    if (app) app->setKeyWindow(nullptr);
    if (window) window->release();
    if (view) view->release();
    // The context stops being current before its reference is given up.
    EAGLContext::setCurrentContext(nullptr);
    if (ctx) ctx->release();
  }
  const Frame& last_frame() { return static_cast<CAEAGLLayer*>(view->layer())->lastFrame(); }

  EAGLContext* ctx = nullptr;
  UIApplication* app = nullptr;
  UIWindow* window = nullptr;
  UIView* view = nullptr;
  std::unique_ptr<display::WindowPresenter> win;
  std::vector<std::string> events;
};

}  // namespace

TEST_F(Window, ShowsThePresentedFrameAndAResizeIsANewLayout) {
  const int layouts = qvtest::test_view_layouts();
  window->resize(160, 120);  // the first layout presents a frame
  ASSERT_EQ(qvtest::test_view_layouts(), layouts + 1);
  Frame shown = win->shown();
  ASSERT_EQ(shown.width, 160);
  ASSERT_EQ(shown.height, 120);
  EXPECT_EQ(shown.pixel(0, 0), last_frame().pixel(0, 0));
  // The opposite corner is held against the same first pixel, so the frame must reach the window's
  // far edge.
  EXPECT_EQ(shown.pixel(159, 119), last_frame().pixel(0, 0));

  SDL_SetWindowSize(win->window(), 200, 150);
  // The resize is answered asynchronously; waiting ends at the first new layout, or after five
  // seconds if none comes.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (qvtest::test_view_layouts() == layouts + 1 && std::chrono::steady_clock::now() < deadline) win->wait(0.05);
  ASSERT_EQ(qvtest::test_view_layouts(), layouts + 2) << "no layout after the resize";
  EXPECT_EQ(view->frame().size.width, 200);
  EXPECT_EQ(view->frame().size.height, 150);
  EXPECT_EQ(last_frame().width, 200);
  EXPECT_EQ(last_frame().height, 150);
  shown = win->shown();
  ASSERT_EQ(shown.width, 200);
  // Beyond the former 160x120, so a leftover of the old frame could not satisfy it.
  EXPECT_EQ(shown.pixel(199, 149), last_frame().pixel(199, 149));
  display::write_png("/tmp/qv-window-shown.png", shown, nullptr);
}

TEST_F(Window, WindowEventsBecomeApplicationEvents) {
  struct Row {
    Uint32 type;
    Uint8 window_event;
    const char* want;  // nothing for events that must not be passed on
  };
  // The rows share one window, so order counts: hidden after minimised is silent, but the same
  // event after a restore begins a new background. The key row has no key symbol or modifier set
  // and still expects the warning.
  const Row rows[] = {
      {SDL_WINDOWEVENT, SDL_WINDOWEVENT_MINIMIZED, "background"},
      {SDL_WINDOWEVENT, SDL_WINDOWEVENT_HIDDEN, nullptr},  // already in the background
      {SDL_WINDOWEVENT, SDL_WINDOWEVENT_RESTORED, "foreground"},
      {SDL_WINDOWEVENT, SDL_WINDOWEVENT_SHOWN, nullptr},
      {SDL_WINDOWEVENT, SDL_WINDOWEVENT_HIDDEN, "background"},
      {SDL_WINDOWEVENT, SDL_WINDOWEVENT_SHOWN, "foreground"},
      {SDL_KEYDOWN, 0, "memory warning"},
      {SDL_WINDOWEVENT, SDL_WINDOWEVENT_CLOSE, "closed"},
      {SDL_QUIT, 0, "closed"},
  };
  for (const Row& r : rows) {
    events.clear();
    SDL_Event e{};
    e.type = r.type;
    // SDL_Event is a union, so the window fields are filled in for window events only; in other
    // kinds those bytes mean something else.
    if (r.type == SDL_WINDOWEVENT) {
      e.window.windowID = SDL_GetWindowID(win->window());
      e.window.event = r.window_event;
    }
    win->handle(e);
    // With no want the list must be empty, which catches an event passed on by mistake.
    EXPECT_EQ(events, r.want ? std::vector<std::string>{r.want} : std::vector<std::string>{})
        << r.type << "/" << int(r.window_event);
  }
}

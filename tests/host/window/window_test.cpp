// The SDL2 window presenter on a real X display (the tests run under xvfb-run -a).
#include "host/window/window.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "host/base/png_file.hpp"
#include "host/eagl/EAGLContext.hpp"
#include "host/test_app.hpp"
#include "host/uikit/UIApplication.hpp"
#include "support/png.hpp"
#include "support/support.hpp"

using namespace host;

namespace {

// Opens the presenter's window on the X display, with a key window and one GL view behind it, and
// checks both directions: a frame the view presents must be what the window shows, and SDL events
// must come out as application calls. A resize goes on to the application, where its effect is
// counted in layouts; the other callbacks append a line to a shared list. Tests clear that list
// before a step and compare it whole, so an extra call fails as surely as a missing one.
class Window : public ::testing::Test {
protected:
  void SetUp() override {
    const char* d = std::getenv("DISPLAY");
    // The skip returns from SetUp with the pointers still null, and gtest runs TearDown all the
    // same, hence its null checks. A failed ASSERT below leaves by the same way.
    if (!d || !*d) GTEST_SKIP() << "DISPLAY is not set: run the window tests under xvfb-run -a";
    qvtest::register_test_app_classes();
    ctx = static_cast<EAGLContext*>(msgSend(EAGLContext_class(), sel_registerName("alloc")))->initWithAPI(1);
    ASSERT_NE(ctx, nullptr);
    ASSERT_TRUE(EAGLContext::setCurrentContext(ctx));
    app = UIApplication::sharedApplication();
    window = static_cast<UIWindow*>(alloc_init(UIWindow_class()));
    window->setFrame({{0, 0}, {160, 120}});
    // The class is looked up by name, so the test app's classes have to be registered before this.
    view = UIView::make(Class::named("TaGLView"), {});
    window->setRootView(view);
    app->setKeyWindow(window);
    display::WindowEvents ev;
    // Width and height arrive in pixels, and the application divides by the scale: 400x300 at 2.0
    // becomes a view of 200x150 points. The callbacks capture this, so the presenter must not
    // outlive the fixture.
    ev.resized = [this](int w, int h, double scale) { app->window_resized(w, h, scale); };
    ev.background = [this] { events.push_back("background"); };
    ev.foreground = [this] { events.push_back("foreground"); };
    ev.memory_warning = [this] { events.push_back("memory warning"); };
    ev.closed = [this] { events.push_back("closed"); };
    ev.message = [this](const std::string& line) { events.push_back("message: " + line); };
    std::string error;
    win = display::WindowPresenter::open("Quorvelle test", 160, 120, ev, &error);
    ASSERT_NE(win, nullptr) << error;
    // The host gets a bare pointer; the fixture keeps the ownership.
    host::set_presenter(win.get());
  }
  void TearDown() override {
    // Taken back before the reset, or the host would be left with a pointer to a destroyed
    // presenter.
    host::set_presenter(nullptr);
    win.reset();
    if (app) app->setKeyWindow(nullptr);
    if (window) window->release();
    if (view) view->release();
    EAGLContext::setCurrentContext(nullptr);
    if (ctx) ctx->release();
  }
  // The cast is unchecked: it relies on the fixture's view being backed by a CAEAGLLayer.
  const Frame& last_frame() { return static_cast<CAEAGLLayer*>(view->layer())->last_frame(); }
  // A window event of ours as SDL reports it.
  SDL_Event window_event(Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    // The event carries the real window's ID, as one from SDL would.
    e.window.windowID = SDL_GetWindowID(win->window());
    e.window.event = what;
    return e;
  }

  EAGLContext* ctx = nullptr;
  UIApplication* app = nullptr;
  UIWindow* window = nullptr;
  UIView* view = nullptr;
  std::unique_ptr<display::WindowPresenter> win;
  std::vector<std::string> events;
};

// A key press as SDL reports it.
SDL_Event key_down(SDL_Keycode sym, Uint16 mod = KMOD_NONE, bool repeat = false) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.state = SDL_PRESSED;
  e.key.repeat = repeat ? 1 : 0;
  e.key.keysym.sym = sym;
  // Derived from the key symbol through the current keyboard layout, so that both ways of naming
  // the key agree.
  e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
  e.key.keysym.mod = mod;
  return e;
}

}  // namespace

TEST_F(Window, ShowsThePresentedFrameAndAResizeIsANewLayout) {
  // The count runs on from whatever came before, so it is only ever compared with this starting
  // value.
  const int layouts = qvtest::test_view_layouts();
  window->resize(160, 120);  // the first layout presents a frame
  ASSERT_EQ(qvtest::test_view_layouts(), layouts + 1);
  Frame shown = win->shown();
  ASSERT_EQ(shown.width, 160);
  ASSERT_EQ(shown.height, 120);
  EXPECT_EQ(shown.pixel(0, 0), last_frame().pixel(0, 0));
  // Both corners are compared with the frame's first pixel: the picture is expected to have one
  // colour there, and the far corner shows that it fills the window.
  EXPECT_EQ(shown.pixel(159, 119), last_frame().pixel(0, 0));

  SDL_SetWindowSize(win->window(), 200, 150);
  // The new size comes back through the window system some time later, so the loop pumps events in
  // short waits until a layout is counted. The deadline only bounds a failure.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (qvtest::test_view_layouts() == layouts + 1 && std::chrono::steady_clock::now() < deadline) win->wait(0.05);
  ASSERT_EQ(qvtest::test_view_layouts(), layouts + 2) << "no layout after the resize";
  EXPECT_EQ(view->frame().size.width, 200);
  EXPECT_EQ(view->frame().size.height, 150);
  EXPECT_EQ(last_frame().width, 200);
  EXPECT_EQ(last_frame().height, 150);
  shown = win->shown();
  ASSERT_EQ(shown.width, 200);
  // This pixel lies outside the old 160x120, so it can match only if a frame of the new size was
  // shown.
  EXPECT_EQ(shown.pixel(199, 149), last_frame().pixel(199, 149));
  host::write_png(qvtest::picture_path("window_shown.png"), shown, nullptr);
}

TEST_F(Window, AChangeOfEitherSideAloneIsANewLayout) {
  // Gives the first row a known size to repeat.
  window->resize(160, 120);
  struct Row {
    int pixel_width, pixel_height;
    double scale;
    bool lays_out;
  };
  // Each row is judged against the state the row before it left, so their order matters. 400x300
  // at 2.0 is still 200x150 points, yet must lay out because the scale changed; 400x302 changes
  // the height alone, to 151 points.
  const Row rows[] = {
      {160, 120, 1.0, false},  // the size the window has: only reported again
      {200, 120, 1.0, true},  {200, 150, 1.0, true},
      {400, 300, 2.0, true},   // the same points at another scale (another output's): twice the pixels
      {400, 300, 2.0, false},  // and reported again
      {400, 302, 2.0, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.pixel_width) + "x" + std::to_string(r.pixel_height));
    const int layouts = qvtest::test_view_layouts();
    app->window_resized(r.pixel_width, r.pixel_height, r.scale);
    EXPECT_EQ(qvtest::test_view_layouts(), layouts + (r.lays_out ? 1 : 0));
    EXPECT_EQ(view->frame().size.width, r.pixel_width / r.scale);
    EXPECT_EQ(view->frame().size.height, r.pixel_height / r.scale);
    EXPECT_EQ(view->contentScaleFactor(), r.scale);
  }
}

TEST_F(Window, WindowEventsAndKeysBecomeApplicationEvents) {
  struct Row {
    SDL_Event event;
    const char* want;  // nothing for events that must not be passed on
  };
  // A quit belongs to no window, so it is built without a window ID.
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  // One window takes all the rows in order and keeps its state between them. Minimised starts the
  // background and hidden adds nothing; restored alone then ends it, so the shown that follows is
  // silent. A close is only reported, and the same window goes on answering the later rows.
  const Row rows[] = {
      {window_event(SDL_WINDOWEVENT_MINIMIZED), "background"},
      {window_event(SDL_WINDOWEVENT_HIDDEN), nullptr},  // already in the background
      {window_event(SDL_WINDOWEVENT_RESTORED), "foreground"},
      {window_event(SDL_WINDOWEVENT_SHOWN), nullptr},
      {window_event(SDL_WINDOWEVENT_HIDDEN), "background"},
      {window_event(SDL_WINDOWEVENT_SHOWN), "foreground"},
      {window_event(SDL_WINDOWEVENT_CLOSE), "closed"},
      {quit, "closed"},
      // The memory warning is m, and m alone (Shift makes it M, still the same key).
      {key_down(SDLK_m), "memory warning"},
      {key_down(SDLK_m, KMOD_LSHIFT), "memory warning"},
      {key_down(SDLK_m, KMOD_LCTRL), nullptr},
      {key_down(SDLK_m, KMOD_NONE, true), nullptr},  // held down: one warning, not one per repeat
      {key_down(SDLK_a), nullptr},
      {key_down(SDLK_RETURN), nullptr},
      {key_down(SDLK_LSHIFT, KMOD_LSHIFT), nullptr},
      {key_down(SDLK_LCTRL, KMOD_LCTRL), nullptr},
      {key_down(SDLK_RALT, KMOD_RALT), nullptr},
      {key_down(SDLK_LGUI, KMOD_LGUI), nullptr},
      {key_down(SDLK_CAPSLOCK, KMOD_CAPS), nullptr},
      {key_down(SDLK_ESCAPE), "closed"},
      {key_down(SDLK_q), "closed"},
      {key_down(SDLK_q, KMOD_RCTRL), "closed"},
      {key_down(SDLK_q, KMOD_LALT), nullptr},
      {key_down(SDLK_q, KMOD_LCTRL | KMOD_LALT), nullptr},
      // Space pauses and resumes through the same events as minimising.
      {key_down(SDLK_SPACE), "background"},
      {key_down(SDLK_SPACE), "foreground"},
      {key_down(SDLK_SPACE, KMOD_LCTRL), nullptr},
  };
  for (const Row& r : rows) {
    events.clear();
    win->handle(r.event);
    // A null want becomes an empty list, so an event to be ignored fails if it causes any
    // callback, a message included.
    EXPECT_EQ(events, r.want ? std::vector<std::string>{r.want} : std::vector<std::string>{})
        << "type " << r.event.type << " window event " << int(r.event.window.event) << " key "
        << SDL_GetKeyName(r.event.key.keysym.sym) << " mod " << r.event.key.keysym.mod;
  }
}

// Paused by the user and minimised are two reasons for one background: the application hears of
// the first to begin and the last to end.
TEST_F(Window, PauseAndMinimiseAreOneBackground) {
  const SDL_Event space = key_down(SDLK_SPACE);
  // In the first case the space reports the background, minimising and restoring are silent
  // because the pause still holds, and the second space reports the foreground. In the last,
  // pausing and resuming both happen while minimised, and only the restore is heard.
  const struct {
    std::vector<SDL_Event> steps;
    std::vector<std::string> want;
  } cases[] = {
      {{space, window_event(SDL_WINDOWEVENT_MINIMIZED), window_event(SDL_WINDOWEVENT_RESTORED), space},
       {"background", "foreground"}},
      {{window_event(SDL_WINDOWEVENT_MINIMIZED), space, window_event(SDL_WINDOWEVENT_RESTORED), space},
       {"background", "foreground"}},
      {{window_event(SDL_WINDOWEVENT_MINIMIZED), space, space, window_event(SDL_WINDOWEVENT_RESTORED)},
       {"background", "foreground"}},
  };
  for (const auto& c : cases) {
    events.clear();
    for (const SDL_Event& e : c.steps) win->handle(e);
    EXPECT_EQ(events, c.want);
    // Each case must end with both reasons gone, since the next one starts from the same window.
    EXPECT_FALSE(win->paused());
  }
}

TEST_F(Window, F11AndAltEnterToggleFullscreen) {
  ASSERT_FALSE(win->fullscreen());
  for (const SDL_Event& e :
       {key_down(SDLK_F11), key_down(SDLK_RETURN, KMOD_LALT), key_down(SDLK_KP_ENTER, KMOD_RALT)}) {
    const bool before = win->fullscreen();
    events.clear();
    win->handle(e);
    EXPECT_NE(win->fullscreen(), before) << SDL_GetKeyName(e.key.keysym.sym);
    // The keys are used up by the window itself: nothing reaches the application.
    EXPECT_EQ(events, std::vector<std::string>{});
  }
  win->handle(key_down(SDLK_RETURN, KMOD_LCTRL | KMOD_LALT));  // another shortcut, not ours
  // Three toggles from a windowed start end in fullscreen, so true here means the last key changed
  // nothing.
  EXPECT_TRUE(win->fullscreen());
}

TEST_F(Window, F12SavesTheFrameOnScreenInThePicturesFolderUnderANewNameEachTime) {
  window->resize(160, 120);  // a frame on screen
  const std::string dir = qvtest::make_temp_dir("qv-shot");
  // Set around the key presses only, so that the pictures land in a fresh folder; the variable
  // belongs to the whole process and is removed again for later tests.
  setenv("XDG_PICTURES_DIR", dir.c_str(), 1);
  win->handle(key_down(SDLK_F12));
  win->handle(key_down(SDLK_F12));
  unsetenv("XDG_PICTURES_DIR");

  ASSERT_EQ(events.size(), 2u);
  // The group captures the bare file name. The optional -2 allows for a second picture whose name
  // would otherwise equal the first.
  const std::regex line("message: saved the frame on screen as " + dir +
                        "/(quorvelle-[0-9]{8}-[0-9]{6}-[0-9]{3}(-2)?\\.png)");
  std::vector<std::string> names;
  for (const std::string& e : events) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(e, m, line)) << e;
    names.push_back(m[1]);
  }
  EXPECT_NE(names[0], names[1]);
  // No frame is presented between the key presses and here, so both files must hold this same
  // picture.
  const Frame shown = win->shown();
  for (const std::string& name : names) {
    Frame saved;
    std::string why;
    ASSERT_TRUE(qvtest::read_png(dir + "/" + name, saved, &why)) << why;
    EXPECT_EQ(saved.width, shown.width);
    EXPECT_EQ(saved.height, shown.height);
    // Compared inside EXPECT_TRUE so that a failure prints the file name and not every byte of
    // both pictures.
    EXPECT_TRUE(saved.rgba == shown.rgba) << name;
  }
}

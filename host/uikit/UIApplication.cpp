#include "host/uikit/UIApplication.hpp"

#include <signal.h>

#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "host/cg/cg.hpp"
#include "host/display/presenter.hpp"
#include "host/display/window.hpp"
#include "host/foundation/calendar.hpp"
#include "host/foundation/run_loop.hpp"
#include "host/runtime/encoding.hpp"
#include "host/uikit/nib.hpp"
#include "host/uikit/options.hpp"

namespace host {

namespace {

Class* g_principal = nullptr;

volatile sig_atomic_t g_stop_signal = 0;
volatile sig_atomic_t g_memory_signals = 0;

extern "C" void on_stop_signal(int) { g_stop_signal = 1; }
extern "C" void on_memory_signal(int) { g_memory_signals = g_memory_signals + 1; }

// SIGINT, SIGTERM and SIGUSR1 for the length of a run; the old handlers come back afterwards.
class SignalScope {
public:
  SignalScope() {
    g_stop_signal = 0;
    g_memory_signals = 0;
    install(SIGINT, on_stop_signal, &old_int_);
    install(SIGTERM, on_stop_signal, &old_term_);
    install(SIGUSR1, on_memory_signal, &old_usr1_);
  }
  ~SignalScope() {
    sigaction(SIGINT, &old_int_, nullptr);
    sigaction(SIGTERM, &old_term_, nullptr);
    sigaction(SIGUSR1, &old_usr1_, nullptr);
  }

private:
  static void install(int sig, void (*handler)(int), struct sigaction* old) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: a sleeping loop wakes at once
    sigaction(sig, &sa, old);
  }
  struct sigaction old_int_ {}, old_term_ {}, old_usr1_ {};
};

// Counts presented frames, ends the run at the frame count, and ends it with status 1 when the
// frame cannot be kept.
class RunPresenter : public display::Presenter {
public:
  display::TeePresenter targets;
  std::optional<std::uint64_t> limit;
  std::uint64_t count = 0;
  double last_present = 0;

  bool wants_pixels() const override { return targets.wants_pixels(); }

  bool present(const Frame& frame) override {
    ++count;
    last_present = RunLoop::main().now();
    if (!targets.present(frame)) {
      error_ = targets.error();
      std::fprintf(stderr, "quorvelle: %s\n", error_.c_str());
      std::fflush(stderr);
      RunLoop::main().stop(1);
      return false;
    }
    if (limit && count >= *limit) RunLoop::main().stop(0);
    return true;
  }
};

// A headless run that presents nothing for this long (in its own clock) is stuck, not slow.
constexpr double kStallSeconds = 60.0;

int run_application(const HostOptions& o, const char* principal, const char* delegate_class) {
  if (principal) {
    Class* cls = Class::named(principal);
    if (!cls || !cls->isSubclassOf(UIApplication_class())) {
      std::fprintf(stderr, "quorvelle: unknown application class %s\n", principal);
      return 1;
    }
    g_principal = cls;
  }
  calendar::set_date(o.date);
  // Fontconfig reads its configuration while the GL driver starts up; launching paints text.
  cg::prepare_fonts();

  RunPresenter run;
  run.limit = o.frames;
  std::unique_ptr<display::PngPresenter> png;
  if (!o.output.empty()) {
    png = std::make_unique<display::PngPresenter>(o.output);
    if (!png->prepare()) {
      std::fprintf(stderr, "quorvelle: --output: %s\n", png->error().c_str());
      return 1;
    }
    run.targets.add(png.get());
  }
  if (!o.headless) {
    std::string why;
    if (!display::display_available(&why)) {
      std::fprintf(stderr, "quorvelle: %s; use --headless to draw without a window\n", why.c_str());
      return 1;
    }
  }

  std::string error;
  const std::string nib_path = o.nib.empty() ? find_main_nib(&error) : o.nib;
  Nib nib;
  if (nib_path.empty() || !load_nib(nib_path, nib, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }

  UIApplication* app = UIApplication::sharedApplication();
  if (delegate_class) {
    Class* cls = Class::named(delegate_class);
    if (!cls) {
      std::fprintf(stderr, "quorvelle: unknown delegate class %s\n", delegate_class);
      return 1;
    }
    app->setDelegate(alloc_init(cls));
  } else {
    app->setDelegate(nib.delegate);
  }

  auto* window = static_cast<UIWindow*>(alloc_init(UIWindow_class()));
  window->setFrame({{0, 0}, {float(o.width), float(o.height)}});
  window->setContentScaleFactor(o.scale);
  if (nib.view) {
    nib.view->setContentScaleFactor(o.scale);
    window->setRootView(nib.view);
  }
  app->setKeyWindow(window);

  RunLoop& loop = RunLoop::main();
  // Headless runs with a frame count are frame-exact in virtual time; others keep real time.
  const bool virtual_time = o.headless && o.frames.has_value();
  loop.reset(virtual_time ? RunLoop::Clock::Virtual : RunLoop::Clock::Real);

  std::unique_ptr<display::WindowPresenter> win;
  if (!o.headless) {
    display::WindowEvents ev;
    ev.resized = [app, scale = o.scale](int w, int h) { app->windowResized(w, h, scale); };
    ev.background = [app] { app->didEnterBackground(); };
    ev.foreground = [app] { app->willEnterForeground(); };
    ev.memory_warning = [app] { app->didReceiveMemoryWarning(); };
    ev.closed = [&loop] { loop.stop(0); };
    const int pw = int(std::lround(o.width * o.scale)), ph = int(std::lround(o.height * o.scale));
    win = display::WindowPresenter::open("Quorvelle", pw, ph, std::move(ev), &error);
    if (!win) {
      std::fprintf(stderr, "quorvelle: %s; use --headless to draw without a window\n", error.c_str());
      return 1;
    }
    run.targets.add(win.get());
    loop.set_event_source(win.get());
  }

  SignalScope signals;
  loop.set_turn_hook([&] {
    if (g_stop_signal) loop.stop(0);
    while (g_memory_signals > 0) {
      g_memory_signals = g_memory_signals - 1;
      app->didReceiveMemoryWarning();
    }
    if (virtual_time && loop.now() - run.last_present > kStallSeconds) {
      std::fprintf(stderr, "quorvelle: no frame presented in %g seconds after %llu of %llu frames\n", kStallSeconds,
                   static_cast<unsigned long long>(run.count), static_cast<unsigned long long>(*o.frames));
      loop.stop(1);
    }
  });
  display::set_presenter(&run);

  int status = 0;
  try {
    app->didFinishLaunching();
    window->resize(o.width, o.height);  // the first layout of the view
    if (loop.run() == RunLoop::End::NothingLeft) {
      std::fprintf(stderr, "quorvelle: nothing left to run after %llu of %llu frames\n",
                   static_cast<unsigned long long>(run.count), static_cast<unsigned long long>(o.frames.value_or(0)));
      status = 1;
    } else {
      status = loop.stop_status();
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quorvelle: terminating on an uncaught exception: %s\n", e.what());
    status = 70;
  }
  std::fflush(stdout);
  std::fflush(stderr);
  display::set_presenter(nullptr);
  loop.set_turn_hook({});
  loop.set_event_source(nullptr);
  return status;
}

}  // namespace

UIApplication* UIApplication::sharedApplication() {
  static UIApplication* app = [] {
    Class* cls = g_principal ? g_principal : UIApplication_class();
    return static_cast<UIApplication*>(alloc_init(cls));
  }();
  return app;
}

UIApplication::~UIApplication() {
  if (delegate_) delegate_->release();
  if (window_) window_->release();
}

void UIApplication::setDelegate(id delegate) {
  if (delegate) delegate->retain();
  if (delegate_) delegate_->release();
  delegate_ = delegate;
}

void UIApplication::setKeyWindow(UIWindow* window) {
  if (window) window->retain();
  if (window_) window_->release();
  window_ = window;
}

void UIApplication::send(std::string_view selector) {
  SEL sel = sel_registerName(selector);
  if (respondsToSelector(delegate_, sel)) msgSend(delegate_, sel, this);
}

void UIApplication::didFinishLaunching() { send("applicationDidFinishLaunching:"); }

void UIApplication::didEnterBackground() {
  if (background_) return;
  background_ = true;
  send("applicationDidEnterBackground:");
}

void UIApplication::willEnterForeground() {
  if (!background_) return;
  background_ = false;
  send("applicationWillEnterForeground:");
}

void UIApplication::didReceiveMemoryWarning() { send("applicationDidReceiveMemoryWarning:"); }

void UIApplication::windowResized(int pixel_width, int pixel_height, double scale) {
  if (!window_ || pixel_width <= 0 || pixel_height <= 0) return;
  const double w = pixel_width / scale, h = pixel_height / scale;
  const cg::Rect& f = window_->frame();
  // The window reports its size again after our own resize; only a real change lays out anew.
  if (std::fabs(f.size.width - w) < 0.01 && std::fabs(f.size.height - h) < 0.01) return;
  window_->resize(w, h);
}

Class* UIApplication_class() {
  static Class* cls = [] {
    Class* c =
        Class::define("UIApplication", NSObject_class(), [](Class* k) -> Object* { return new UIApplication(k); });
    c->addClassMethod(
        sel_registerName("sharedApplication"), [](id, SEL, id) -> id { return UIApplication::sharedApplication(); },
        type_encoding<id(id, SEL)>());
    c->addMethod(
        sel_registerName("delegate"), [](id self, SEL, id) { return static_cast<UIApplication*>(self)->delegate(); },
        type_encoding<id(id, SEL)>());
    c->addMethod(
        sel_registerName("setDelegate:"),
        [](id self, SEL, id d) -> id {
          static_cast<UIApplication*>(self)->setDelegate(d);
          return nullptr;
        },
        type_encoding<void(id, SEL, id)>());
    return c;
  }();
  return cls;
}

int UIApplicationMain(int argc, char** argv, const char* principalClassName, const char* delegateClassName) {
  ParsedOptions p = parse_options(argc, argv);
  switch (p.action) {
    case ParsedOptions::Action::Help:
      std::fputs(usage_text().c_str(), stdout);
      std::fflush(stdout);
      return 0;
    case ParsedOptions::Action::Version:
      std::fputs(version_text().c_str(), stdout);
      std::fflush(stdout);
      return 0;
    case ParsedOptions::Action::Error:
      std::fprintf(stderr, "quorvelle: %s (see --help)\n", p.message.c_str());
      std::fflush(stderr);
      return kExitUsage;
    case ParsedOptions::Action::Run:
      break;
  }
  return run_application(p.options, principalClassName, delegateClassName);
}

}  // namespace host

// The desktop launcher behind UIApplicationMain: the host's options, the main nib, the presenters,
// the window or the headless run, the signals, and the run loop until the run ends.
#include "host/desktop/launcher.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "host/base/presenter.hpp"
#include "host/base/printable.hpp"
#include "host/base/safe_file.hpp"
#include "host/cg/cg.hpp"
#include "host/desktop/frameworks.hpp"
#include "host/desktop/options.hpp"
#include "host/desktop/run_report.hpp"
#include "host/desktop/signals.hpp"
#include "host/display/frame_log.hpp"
#include "host/display/frame_pool.hpp"
#include "host/display/png_presenter.hpp"
#include "host/display/run_presenter.hpp"
#include "host/display/video.hpp"
#include "host/display/window.hpp"
#include "host/eagl/egl_context.hpp"
#include "host/foundation/calendar.hpp"
#include "host/foundation/run_loop.hpp"
#include "host/uikit/UIApplication.hpp"
#include "host/uikit/UIWindow.hpp"
#include "host/uikit/nib.hpp"

namespace host {

namespace {

// Writes the text and closes standard output: a full disk or a closed pipe is a failure, not a
// text lost in silence.
int print_and_close(const std::string& text) {
  errno = 0;
  int err = 0;
  if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) err = errno ? errno : EIO;
  errno = 0;
  if (std::fclose(stdout) != 0 && err == 0) err = errno ? errno : EIO;
  if (err == 0) return 0;
  // A reader that stopped reading (--help | head) chose to: no line, as when SIGPIPE ends a program.
  if (err != EPIPE) std::fprintf(stderr, "quorvelle: cannot write to standard output: %s\n", std::strerror(err));
  return 1;
}

// "quorvelle: wrote 48 frames (2.000 s at 24 fps) to out/weekend": where a run's frames went.
void report_written(std::uint64_t frames, const std::string& where) {
  std::fprintf(stderr, "quorvelle: wrote %llu frame%s (%.3f s at %d fps) to %s\n",
               static_cast<unsigned long long>(frames), frames == 1 ? "" : "s",
               static_cast<double>(frames) / display::kVideoFramesPerSecond, display::kVideoFramesPerSecond,
               where.c_str());
}

// The PNG encoders need cores of their own: the software rasteriser, which would otherwise start
// a thread for every core, gets half of them (at least one). Set before the driver loads; a user's
// own LP_NUM_THREADS is left as it is.
void share_cores_with_writers() {
  if (std::getenv("LP_NUM_THREADS")) return;
  const int writers = display::FramePool::default_threads();
  const std::string rasterisers = std::to_string(std::max(1, (writers + 1) / 2));
  setenv("LP_NUM_THREADS", rasterisers.c_str(), 0);
}

// A headless run that presents nothing for this long (in its own clock) is stuck, not slow.
constexpr double kStallSeconds = 60.0;

int run_application(const HostOptions& o, const char* principal, const char* delegate_class) {
  if (principal) {
    Class* cls = Class::named(principal);
    if (!cls || !cls->isSubclassOf(UIApplication_class())) {
      std::fprintf(stderr, "quorvelle: unknown application class %s\n", principal);
      return 1;
    }
    UIApplication::set_principal_class(cls);
  }
  calendar::set_date(o.date);
  std::string log_error;
  if (!display::open_frame_log(&log_error)) {
    std::fprintf(stderr, "quorvelle: %s\n", printable(log_error).c_str());
    return 1;
  }
  // A window that cannot be shown ends the run at once, before the GL driver starts loading.
  if (!o.headless) {
    std::string why;
    if (!display::display_available(&why)) {
      std::fprintf(stderr, "quorvelle: %s; use --headless to draw without a window\n", why.c_str());
      return 1;
    }
  }
  if (!o.output.empty()) share_cores_with_writers();
  // The GL driver loads, and fontconfig reads its configuration, while the launch goes on.
  const egl::DisplayPreparation display_preparation;
  cg::prepare_fonts();

  RunReport report(stderr, {o.headless && RunReport::progress_wanted(), o.fps, o.frames});
  display::RunPresenter run(report);
  run.limit = o.frames;
  // A file-size limit or a closed pipe is a write error with its cause, not a silent end.
  host::ignore_write_signals();
  std::unique_ptr<display::VideoPresenter> video;
  if (!o.video.empty()) {
    video = std::make_unique<display::VideoPresenter>(o.video);
    if (!video->open()) {
      std::fprintf(stderr, "quorvelle: --video: %s\n", video->error().c_str());
      return 1;
    }
    if (o.frames) video->expect_frames(*o.frames);
    run.targets.add(video.get());
  }

  std::string error;
  const std::string nib_path = o.nib.empty() ? find_main_nib(&error) : o.nib;
  Nib nib;
  if (nib_path.empty() || !load_nib(nib_path, nib, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  auto give_back_nib = [&nib] {
    for (auto& [name, obj] : nib.objects)
      if (obj) obj->release();
  };
  // An init that yielded nil leaves nothing to run or to show: say so rather than idle for ever.
  const char* missing = !nib.view ? "view" : !nib.delegate && !delegate_class ? "application delegate" : nullptr;
  if (missing) {
    std::fprintf(stderr, "%s: makes no %s: its init gave no object\n", printable(nib_path).c_str(), missing);
    give_back_nib();
    return 1;
  }
  // The folder is made only once the nib is known to be good: a refused run leaves nothing new.
  std::unique_ptr<display::PngPresenter> png;
  if (!o.output.empty()) {
    png = std::make_unique<display::PngPresenter>(o.output);
    if (!png->prepare(o.overwrite)) {
      std::fprintf(stderr, "quorvelle: --output: %s\n", png->error().c_str());
      give_back_nib();
      return 1;
    }
    if (o.frames) png->expect_frames(*o.frames);
    run.targets.add(png.get());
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
  nib.view->setContentScaleFactor(o.scale);
  window->setRootView(nib.view);
  app->setKeyWindow(window);

  RunLoop& loop = RunLoop::main();
  // Headless runs with a frame count are frame-exact in virtual time; others keep real time.
  const bool virtual_time = o.headless && o.frames.has_value();
  loop.reset(virtual_time ? RunLoop::Clock::Virtual : RunLoop::Clock::Real);

  std::unique_ptr<display::WindowPresenter> win;
  if (!o.headless) {
    display::WindowEvents ev;
    ev.resized = [app, scale = o.scale](int w, int h) { app->window_resized(w, h, scale); };
    ev.background = [app] { app->didEnterBackground(); };
    ev.foreground = [app] { app->willEnterForeground(); };
    ev.memory_warning = [app] { app->didReceiveMemoryWarning(); };
    ev.closed = [&loop] { loop.stop(0); };
    ev.message = [](const std::string& line) {
      std::fprintf(stderr, "quorvelle: %s\n", line.c_str());
      std::fflush(stderr);
    };
    ev.lost = [&loop](const std::string& why) {
      std::fprintf(stderr, "quorvelle: %s\n", why.c_str());
      std::fflush(stderr);
      loop.stop(1);
    };
    const int pw = int(std::lround(o.width * o.scale)), ph = int(std::lround(o.height * o.scale));
    win = display::WindowPresenter::open("Quorvelle", pw, ph, std::move(ev), &error);
    if (!win) {
      std::fprintf(stderr, "quorvelle: %s; use --headless to draw without a window\n", error.c_str());
      return 1;
    }
    run.targets.add(win.get());
    loop.set_event_source(win.get());
  }

  install_signal_handlers();  // main has done it already; a host of its own may not have
  loop.set_turn_hook([&] {
    // A stop is seen before a warning; at most one warning a turn, so frames go on in a flood.
    if (stop_requested()) {
      loop.stop(0);
      return;
    }
    if (take_memory_warning()) app->didReceiveMemoryWarning();
    if (virtual_time && loop.now() - run.last_present > kStallSeconds) {
      report.clear();
      std::fprintf(stderr, "quorvelle: no frame presented in %g seconds after %llu of %llu frames\n", kStallSeconds,
                   static_cast<unsigned long long>(run.count), static_cast<unsigned long long>(*o.frames));
      loop.stop(1);
    }
  });
  host::set_presenter(&run);

  int status = 0;
  try {
    app->didFinishLaunching();
    window->resize(o.width, o.height);  // the first layout of the view
    const RunLoop::End end = loop.run();
    report.clear();
    if (end == RunLoop::End::NothingLeft) {
      std::fprintf(stderr, "quorvelle: nothing left to run after %llu of %llu frames\n",
                   static_cast<unsigned long long>(run.count), static_cast<unsigned long long>(o.frames.value_or(0)));
      status = 1;
    } else {
      status = loop.stop_status();
    }
  } catch (const std::bad_alloc&) {
    report.clear();
    std::fprintf(stderr, "quorvelle: out of memory (is the limit of ulimit -v too small?)\n");
    status = 70;
  } catch (const std::exception& e) {
    report.clear();
    std::fprintf(stderr, "quorvelle: terminating on an uncaught exception: %s\n", e.what());
    status = 70;
  }
  // Every frame presented before the end is written before the run ends.
  if (!run.finish()) {
    status = 1;
  } else if (status == 0 && (png || video)) {
    std::string where = png ? printable(png->folder()) : std::string();
    if (video) where += (png ? " and " : "") + video->name();
    report_written(png ? png->written() : video->written(), where);
  }
  std::fflush(stdout);
  std::fflush(stderr);
  host::set_presenter(nullptr);
  loop.set_turn_hook({});
  loop.set_event_source(nullptr);
  if (!display::close_frame_log(&log_error)) {
    std::fprintf(stderr, "quorvelle: %s\n", printable(log_error).c_str());
    if (status == 0) status = 1;
  }
  return status;
}

}  // namespace

int UIApplicationMain(int argc, char** argv, const char* principalClassName, const char* delegateClassName) {
  register_frameworks();
  ParsedOptions p = parse_options(argc, argv);
  switch (p.action) {
    case ParsedOptions::Action::Help: return print_and_close(usage_text());
    case ParsedOptions::Action::Version: return print_and_close(version_text());
    case ParsedOptions::Action::Error:
      std::fprintf(stderr, "quorvelle: %s (see --help)\n", p.message.c_str());
      std::fflush(stderr);
      return kExitUsage;
    case ParsedOptions::Action::Run: break;
  }
  return run_application(p.options, principalClassName, delegateClassName);
}

}  // namespace host

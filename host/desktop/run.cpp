#include "host/desktop/run.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <new>
#include <system_error>

#include "host/base/memory_limit.hpp"
#include "host/base/presenter.hpp"
#include "host/base/printable.hpp"
#include "host/base/safe_file.hpp"
#include "host/cg/cg.hpp"
#include "host/desktop/say.hpp"
#include "host/desktop/signals.hpp"
#include "host/desktop/thread_budget.hpp"
#include "host/eagl/EAGLContext.hpp"
#include "host/foundation/calendar.hpp"
#include "host/foundation/run_loop.hpp"
#include "host/uikit/UIApplication.hpp"
#include "host/uikit/UIWindow.hpp"
#include "host/window/sdl_video.hpp"
#include "host/window/window.hpp"
#include "host/window/x11_probe.hpp"
#include "host/writers/frame_log.hpp"
#include "host/writers/frame_pool.hpp"
#include "host/writers/output_lock.hpp"
#include "host/writers/png_presenter.hpp"
#include "host/writers/video.hpp"

namespace host {

namespace {

// A headless run that presents nothing for this long (in its own clock) is stuck, not slow.
constexpr double kStallSeconds = 60.0;

// "wrote 48 frames (2.000 s at 24 fps) to out/weekend": where a run's frames went.
std::string written_text(std::uint64_t frames, const std::string& where) {
  char line[96];
  std::snprintf(line, sizeof line, "wrote %llu frame%s (%.3f s at %d fps) to ", static_cast<unsigned long long>(frames),
                frames == 1 ? "" : "s", static_cast<double>(frames) / display::kVideoFramesPerSecond,
                display::kVideoFramesPerSecond);
  return line + where;
}

bool same_file(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Why the video cannot have its name: it is the nib, or a frame's name in the output folder.
std::string video_conflict(const HostOptions& o, const std::string& nib) {
  if (o.video == "-") return {};
  const std::string shown = printable(o.video);
  if (same_file(o.video, nib)) return shown + ": the nib the run reads (--nib); name another file for the video";
  if (o.output.empty()) return {};
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path video = fs::weakly_canonical(fs::absolute(o.video, ec), ec);
  const fs::path folder = fs::weakly_canonical(fs::absolute(o.output, ec), ec);
  if (!ec && video.parent_path() == folder && is_frame_file_name(video.filename().string()))
    return shown + ": a frame's name in the --output folder; name another file for the video";
  return {};
}

// A video under a frame's name in a folder whose frames another run writes: one of the two files
// would be lost. The shared lock, kept while the run goes, refuses such a run started later too.
std::string frames_folder_conflict(const std::string& video, UniqueFd* share) {
  namespace fs = std::filesystem;
  const fs::path path(video);
  if (video == "-" || !is_frame_file_name(path.filename().string())) return {};
  const std::string folder = path.has_parent_path() ? path.parent_path().string() : ".";
  std::string holder;
  if (display::share_folder(folder, share, &holder)) return {};
  return printable(video) + ": a frame's name in " + printable(folder) + ", which is being written by " + holder +
         "; name another file for the video";
}

}  // namespace

Run::Run(const HostOptions& options, const char* delegate_class)
    : o_(options),
      delegate_class_(delegate_class),
      // Headless runs with a frame count are frame-exact in virtual time; others keep real time.
      virtual_time_(options.headless && options.frames.has_value()),
      report_(stderr, {options.headless && RunReport::progress_wanted(), options.fps, options.frames}),
      presenter_(*this) {}

void Run::frame_presented() {
  report_.frame_presented();
  if (o_.frames && presenter_.count >= *o_.frames) RunLoop::main().stop(0);
}

void Run::frame_not_kept() { RunLoop::main().stop(1); }

Run::~Run() {
  report_.clear();
  if (hooked_) {
    host::set_presenter(nullptr);
    RunLoop& loop = RunLoop::main();
    loop.set_turn_hook({});
    loop.set_event_source(nullptr);
  }
  // The application keeps what it was given; the run gives back its own references.
  if (window_) window_->release();
  for (auto& [name, obj] : nib_.objects)
    if (obj) obj->release();
  display::close_frame_log(nullptr);
  // The run's frames are all written and its window is gone: no context stays current into the
  // GL driver's own teardown at exit.
  EAGLContext::setCurrentContext(nullptr);
}

int Run::go() {
  // The day, read each frame, follows the run's own clock from the moment the loop is reset.
  calendar::start_run_clock(o_.date, o_.start, virtual_time_, [] { return RunLoop::main().now(); });
  // Every check before anything is made: the video file is written only once the run can go.
  if (!start() || !load_main_nib() || !check_video() || !prepare_output_folder() || !open_video() || !open_window())
    return 1;
  return report(run_loop());
}

// The frame log, the display, and the GL driver's and the fonts' start.
bool Run::start() {
  if (!o_.headless) display::name_wayland_app();
  std::string error;
  if (!display::open_frame_log(&error)) {
    say(error);
    return false;
  }
  calendar::load_time_zone();
  // A window that cannot be shown ends the run at once, before the GL driver starts loading.
  if (!o_.headless && !display::reach_display(&error)) {
    say(error + "; use --headless to draw without a window");
    return false;
  }
  choose_driver_threads(!o_.output.empty());
  // The GL driver loads, and fontconfig reads its configuration, while the launch goes on. Under
  // an address-space limit the fonts wait for the driver instead: fontconfig's parser crashes on a
  // failed allocation, and two loads short of memory at once make that likely.
  display_preparation_.emplace();
  if (!address_space_limited()) cg::prepare_fonts();
  // A file-size limit or a closed pipe is a write error with its cause, not a silent end.
  host::ignore_write_signals();
  return true;
}

// The video's name, its kind, its lock, and that it is neither the nib nor one of the frames.
bool Run::check_video() {
  if (o_.video.empty()) return true;
  video_ = std::make_unique<display::VideoPresenter>(o_.video);
  std::string conflict = video_conflict(o_, nib_path_);
  if (conflict.empty()) conflict = frames_folder_conflict(o_.video, &video_folder_share_);
  if (!conflict.empty()) {
    say("--video: " + conflict);
    return false;
  }
  if (!video_->check(o_.overwrite)) {
    say("--video: " + video_->error());
    return false;
  }
  return true;
}

bool Run::open_video() {
  if (!video_) return true;
  if (!video_->open()) {
    say("--video: " + video_->error());
    return false;
  }
  if (o_.frames) video_->expect_frames(*o_.frames);
  presenter_.targets.add(video_.get());
  return true;
}

bool Run::load_main_nib() {
  std::string error;
  nib_path_ = o_.nib.empty() ? find_main_nib(&error) : o_.nib;
  if (nib_path_.empty() || !load_nib(nib_path_, nib_, &error)) {
    say(error);
    return false;
  }
  // An init that yielded nil leaves nothing to run or to show: say so rather than idle for ever.
  const char* missing = !nib_.view ? "view" : !nib_.delegate && !delegate_class_ ? "application delegate" : nullptr;
  if (missing) {
    say(printable(nib_path_) + ": makes no " + missing + ": its init gave no object");
    return false;
  }
  return true;
}

// The folder is made only once the nib is known to be good: a refused run leaves nothing new.
bool Run::prepare_output_folder() {
  if (o_.output.empty()) return true;
  png_ = std::make_unique<display::PngPresenter>(o_.output);
  if (!png_->prepare(o_.overwrite)) {
    say("--output: " + png_->error());
    return false;
  }
  if (o_.frames) png_->expect_frames(*o_.frames);
  presenter_.targets.add(png_.get());
  return true;
}

// The delegate, the window with the nib's view, and on a desktop the window on the screen.
bool Run::open_window() {
  app_ = UIApplication::sharedApplication();
  if (delegate_class_) {
    Class* cls = Class::named(delegate_class_);
    if (!cls) {
      say(std::string("unknown delegate class ") + delegate_class_);
      return false;
    }
    app_->setDelegate(alloc_init(cls));
  } else {
    app_->setDelegate(nib_.delegate);
  }
  window_ = static_cast<UIWindow*>(alloc_init(UIWindow_class()));
  window_->setFrame({{0, 0}, {float(o_.width), float(o_.height)}});
  window_->setContentScaleFactor(o_.scale);
  nib_.view->setContentScaleFactor(o_.scale);
  window_->setRootView(nib_.view);
  app_->setKeyWindow(window_);
  RunLoop::main().reset(virtual_time_ ? RunLoop::Clock::Virtual : RunLoop::Clock::Real);
  return o_.headless || open_window_presenter();
}

bool Run::open_window_presenter() {
  RunLoop& loop = RunLoop::main();
  UIApplication* app = app_;
  display::WindowEvents ev;
  // The contents scale stays the one asked for, whatever the display's own scale.
  // Unless --scale says otherwise, the pixels per point are the display's (a Wayland output's
  // scale; 1 on X11).
  const bool follow = !o_.scale_given;
  ev.resized = [app, follow, scale = o_.scale](int w, int h, double display_scale) {
    app->window_resized(w, h, follow ? display_scale : scale);
  };
  ev.background = [app] { app->didEnterBackground(); };
  ev.foreground = [app, this] {
    report_.resumed();
    app->willEnterForeground();
  };
  ev.memory_warning = [app] { app->didReceiveMemoryWarning(); };
  ev.closed = [&loop] { loop.stop(0); };
  ev.message = [](const std::string& line) { say(line); };
  ev.lost = [&loop](const std::string& why) {
    say(why);
    loop.stop(1);
  };
  const int pw = int(std::lround(o_.width * o_.scale)), ph = int(std::lround(o_.height * o_.scale));
  std::string error;
  win_ = display::WindowPresenter::open("Quorvelle", pw, ph, std::move(ev), &error, follow, o_.fullscreen);
  if (!win_) {
    say(error + "; use --headless to draw without a window");
    return false;
  }
  if (follow) {
    window_->setContentScaleFactor(win_->display_scale());
    nib_.view->setContentScaleFactor(win_->display_scale());
  }
  presenter_.targets.add(win_.get());
  loop.set_event_source(win_.get());
  hooked_ = true;
  return true;
}

// Once a turn of the run loop: the signals, and a headless run that has stalled.
void Run::on_turn() {
  RunLoop& loop = RunLoop::main();
  // A stop is seen before a warning; at most one warning a turn, so frames go on in a flood.
  if (stop_requested()) {
    loop.stop(0);
    return;
  }
  if (take_memory_warning()) app_->didReceiveMemoryWarning();
  if (virtual_time_ && loop.now() - presenter_.last_present > kStallSeconds) {
    report_.clear();
    say("no frame presented in " + std::to_string(static_cast<int>(kStallSeconds)) + " seconds after " +
        std::to_string(presenter_.count) + " of " + std::to_string(*o_.frames) + " frames");
    loop.stop(1);
  }
}

// Launching and the run loop until the run ends: the status it ended with.
int Run::run_loop() {
  RunLoop& loop = RunLoop::main();
  install_signal_handlers();  // main has done it already; a host of its own may not have
  hooked_ = true;
  loop.set_turn_hook([this] { on_turn(); });
  host::set_presenter(&presenter_);
  try {
    app_->didFinishLaunching();
    window_->resize(o_.width, o_.height);  // the first layout of the view
    const RunLoop::End end = loop.run();
    report_.clear();
    if (end != RunLoop::End::NothingLeft) return loop.stop_status();
    say("nothing left to run after " + std::to_string(presenter_.count) + " of " +
        std::to_string(o_.frames.value_or(0)) + " frames");
    return 1;
  } catch (const std::exception&) {
    report_.clear();
    return say_uncaught();
  }
}

// Every frame presented before the end is written before the run ends; then the line that says
// where they went, and the frame log's last lines.
int Run::report(int status) {
  bool finished = presenter_.finish();
  if (video_ && !video_->keep_file(finished && status == 0)) {
    say(video_->error());
    finished = false;
  }
  if (!finished) {
    status = 1;
  } else if (status == 0 && (png_ || video_)) {
    std::string where = png_ ? printable(png_->folder()) : std::string();
    if (video_) where += (png_ ? " and " : "") + video_->name();
    say(written_text(png_ ? png_->written() : video_->written(), where));
  }
  std::fflush(stdout);
  std::string error;
  if (!display::close_frame_log(&error)) {
    say(error);
    if (status == 0) status = 1;
  }
  return status;
}

}  // namespace host

// The built application as a native Wayland client of a headless sway that each test starts for
// itself (WLR_BACKENDS=headless, the pixman renderer). sway refuses to run as root, so when the
// tests run as root, sway and every client of it (the program, grim, swaymsg) run as nobody, in
// a folder of their own that holds the runtime folder, the configuration and a copy of the
// program. The test looks at the screen through grim and closes the window through swaymsg.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/base/frame.hpp"
#include "painting/emblem.hpp"
#include "support/app_support.hpp"
#include "support/png.hpp"

namespace {

namespace fs = std::filesystem;

bool installed(const char* program) {
  for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"})
    if (access((std::string(dir) + program).c_str(), X_OK) == 0) return true;
  return false;
}

// The sanitizers' options with their suppressions file copied into base: the build's folders need
// not be open to nobody, and a sanitizer that cannot read the file ends the program.
std::map<std::string, std::string> copied_suppressions(const std::string& base) {
  std::map<std::string, std::string> copied;
  for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
    const char* value = std::getenv(name);
    std::string options = value ? value : "";
    const std::string key = "suppressions=";
    const auto at = options.find(key);
    if (at == std::string::npos) continue;
    const auto end = options.find(':', at);
    const std::string file = options.substr(at + key.size(), end == std::string::npos ? end : end - at - key.size());
    const std::string copy = base + "/" + name + ".supp";
    std::error_code ec;
    fs::copy_file(file, copy, ec);
    options.replace(at + key.size(), file.size(), copy);
    copied[name] = options;
  }
  return copied;
}

// A headless sway with the configuration's lines and that many outputs (HEADLESS-1 ...), as
// nobody when the tests run as root.
class Sway {
public:
  explicit Sway(const std::string& config, int outputs = 1)
      : base_(qvtest::make_temp_dir("qv-sway")), outputs_(outputs) {
    root_ = geteuid() == 0;
    runtime_ = base_ + "/run";
    fs::create_directory(runtime_);
    std::ofstream(base_ + "/config") << "xwayland disable\n" << config;
    // The program and its nib beside it: the build's folders need not be open to nobody.
    qvtest::copy_program_to(base_);
    fs::create_directory(base_ + "/frames");
    sanitizer_options_ = copied_suppressions(base_);
    give_to_user(base_);
    chmod(runtime_.c_str(), 0700);  // libwayland and sway want the runtime folder private
    start();
  }
  ~Sway() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      if (!reaped(5)) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
      }
    }
  }
  Sway(const Sway&) = delete;
  Sway& operator=(const Sway&) = delete;

  // Empty when sway runs; else why it could not start.
  const std::string& failure() const { return failure_; }
  std::string log() const { return qvtest::read_file(base_ + "/sway.log"); }
  std::string program() const { return base_ + "/quorvelle"; }
  std::string frames() const { return base_ + "/frames"; }

  // A client's command line: run as the compositor's user.
  std::vector<std::string> as_user(std::vector<std::string> argv) const {
    if (root_) argv.insert(argv.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    return argv;
  }
  // A client's environment: this compositor only, no X display.
  std::map<std::string, std::string> env() const {
    std::map<std::string, std::string> e = {{"XDG_RUNTIME_DIR", runtime_},
                                            {"WAYLAND_DISPLAY", display_},
                                            {"SWAYSOCK", ipc_},
                                            {"DISPLAY", ""},
                                            {"HOME", base_},
                                            {"SDL_VIDEODRIVER", ""}};
    e.insert(sanitizer_options_.begin(), sanitizer_options_.end());
    return e;
  }
  // The program as a client, with QV_TRACE on.
  std::unique_ptr<qvtest::Running> run(const std::vector<std::string>& args,
                                       std::map<std::string, std::string> more = {}) const {
    std::vector<std::string> argv = as_user({program()});
    argv.insert(argv.end(), args.begin(), args.end());
    auto e = env();
    for (auto& [k, v] : more) e[k] = v;
    const std::string first = argv.front();
    argv.erase(argv.begin());
    return std::make_unique<qvtest::Running>(argv, e, first == "setpriv" ? "/usr/bin/setpriv" : first);
  }
  qvtest::ChildResult command(const std::vector<std::string>& argv) const {
    return qvtest::run_command(as_user(argv), env(), 20);
  }
  // What the first output shows now, through grim.
  host::Frame screenshot(std::string* why) const {
    host::Frame shot;
    const std::string path = base_ + "/shot.png";
    fs::remove(path);
    const auto r = command({"grim", "-o", "HEADLESS-1", path});
    if (r.exit_code != 0) {
      *why = "grim: " + r.err;
      return shot;
    }
    qvtest::read_png(path, shot, why);
    return shot;
  }

private:
  void give_to_user(const std::string& path) {
    if (!root_) return;
    for (const auto& entry : fs::recursive_directory_iterator(path))
      if (lchown(entry.path().c_str(), 65534, 65534) != 0) failure_ = "cannot give " + entry.path().string() + " away";
    if (lchown(path.c_str(), 65534, 65534) != 0) failure_ = "cannot give " + path + " away";
  }
  bool reaped(double timeout_s) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
    while (std::chrono::steady_clock::now() < deadline) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  // The socket named prefix... in the runtime folder, once sway has made it.
  std::string socket(const std::string& prefix, const std::string& suffix) const {
    for (const std::string& name : qvtest::names_in(runtime_))
      if (name.rfind(prefix, 0) == 0 && name.size() >= suffix.size() &&
          name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0 &&
          name.find(".lock") == std::string::npos)
        return name;
    return {};
  }
  void start() {
    if (!failure_.empty()) return;
    const std::vector<std::string> argv = as_user({"sway", "--config", base_ + "/config"});
    const std::map<std::string, std::string> env = {{"XDG_RUNTIME_DIR", runtime_},
                                                    {"WLR_BACKENDS", "headless"},
                                                    {"WLR_RENDERER", "pixman"},
                                                    {"WLR_LIBINPUT_NO_DEVICES", "1"},
                                                    {"WLR_HEADLESS_OUTPUTS", std::to_string(outputs_)},
                                                    {"HOME", base_},
                                                    {"DISPLAY", ""},
                                                    {"WAYLAND_DISPLAY", ""},
                                                    {"SWAYSOCK", ""}};
    const std::string log = base_ + "/sway.log";
    pid_ = fork();
    if (pid_ == 0) {
      const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(fd, 1);
      dup2(fd, 2);
      qvtest::apply_env(env);
      std::vector<char*> args = qvtest::c_argv(argv);
      execvp(args[0], args.data());
      _exit(127);
    }
    // A bound only a sway that cannot start reaches: a loaded machine may take seconds, and the
    // test is skipped, not failed, when it is reached.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        failure_ = "sway ended at once:\n" + this->log();
        return;
      }
      display_ = socket("wayland-", "");
      const std::string ipc = socket("sway-ipc.", ".sock");
      if (!display_.empty() && !ipc.empty()) {
        ipc_ = runtime_ + "/" + ipc;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    failure_ = "sway made no Wayland socket in 60 s:\n" + this->log();
  }

  std::string base_, runtime_, display_, ipc_, failure_;
  int outputs_;
  std::map<std::string, std::string> sanitizer_options_;
  bool root_ = false;
  pid_t pid_ = -1;
};

// sway's configuration: an output of that many pixels at that scale, no borders or title bars.
std::string output(int width, int height, int scale) {
  return "output HEADLESS-1 resolution " + std::to_string(width) + "x" + std::to_string(height) + " scale " +
         std::to_string(scale) +
         "\n"
         "default_border none\n"
         "default_floating_border none\n";
}

// Starts sway for a test, or skips it when sway is not there or truly cannot start.
#define START_SWAY(sway, ...)                                                              \
  if (!installed("sway") || !installed("grim") || !installed("swaymsg"))                   \
    GTEST_SKIP() << "sway, swaymsg and grim are needed (scripts/deps test installs them)"; \
  Sway sway(__VA_ARGS__);                                                                  \
  if (!(sway).failure().empty()) GTEST_SKIP() << "the compositor cannot start here: " << (sway).failure()

// The frame files of the run, read back.
std::vector<host::Frame> read_frames(const std::string& dir) {
  std::vector<host::Frame> frames;
  for (const std::string& name : qvtest::frame_files(dir)) {
    host::Frame f;
    if (qvtest::read_png(dir + "/" + name, f)) frames.push_back(std::move(f));
  }
  return frames;
}

// Whether the part of the screenshot at (x, y) is the frame, pixel for pixel (within rounding).
bool shows(const host::Frame& shot, int x, int y, const host::Frame& frame) {
  if (x < 0 || y < 0 || x + frame.width > shot.width || y + frame.height > shot.height) return false;
  for (int j = 0; j < frame.height; ++j)
    for (int i = 0; i < frame.width; ++i) {
      const std::uint32_t a = shot.pixel(x + i, y + j), b = frame.pixel(i, j);
      for (int shift = 8; shift < 32; shift += 8) {
        const int ca = int((a >> shift) & 0xff), cb = int((b >> shift) & 0xff);
        if (ca - cb > 2 || cb - ca > 2) return false;
      }
    }
  return true;
}

bool shows_one_of(const host::Frame& shot, int x, int y, const std::vector<host::Frame>& frames) {
  for (const host::Frame& f : frames)
    if (shows(shot, x, y, f)) return true;
  return false;
}

// The box of the screenshot that differs from its top left pixel (sway's background).
struct Box {
  int x = 0, y = 0, width = 0, height = 0;
};
Box drawn_box(const host::Frame& shot) {
  const std::uint32_t background = shot.pixel(0, 0);
  int x0 = shot.width, y0 = shot.height, x1 = -1, y1 = -1;
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x)
      if (shot.pixel(x, y) != background) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
  return x1 < 0 ? Box{} : Box{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

}  // namespace

// sway tiles the new window to the whole output: the view lays out at that size, the run reaches
// its frame count and ends with 0, and the screen shows the frame filling the window.
TEST(Wayland, ARunReachesItsFrameCountAndItsFrameFillsTheTileSwayGaveIt) {
  START_SWAY(sway, output(800, 600, 1));
  auto app =
      sway.run({"--frames", "72", "--output", sway.frames(), "--date", "2026-12-19"}, {{"SDL_VIDEODRIVER", "wayland"}});
  ASSERT_TRUE(app->wait_for_line("viewLayoutSubviews: backing 800x600")) << app->err() << sway.log();
  const long at_layout = qvtest::last_ticks(app->trace());
  ASSERT_TRUE(app->wait_for([&](const auto& t) { return qvtest::last_ticks(t) >= at_layout + 3; })) << app->err();
  std::string why;
  const host::Frame shot = sway.screenshot(&why);
  EXPECT_EQ(app->wait_exit(), 0) << app->err();
  ASSERT_EQ(qvtest::frame_files(sway.frames()).size(), 72u) << app->err();
  ASSERT_EQ(shot.width, 800) << why;
  ASSERT_EQ(shot.height, 600);
  EXPECT_TRUE(shows_one_of(shot, 0, 0, read_frames(sway.frames())))
      << "the screen does not show a frame of the run filling the output; top left " << qvtest::hex(shot.pixel(0, 0))
      << ", bottom right " << qvtest::hex(shot.pixel(799, 599));
  EXPECT_TRUE(qvtest::near(shot.pixel(799, 599), qv::psi_background_color, 3)) << qvtest::hex(shot.pixel(799, 599));
}

// On a scale-2 output a window of 320x480 points has 640x960 pixels, drawn as such (no blowing up
// by the compositor), found by SDL_VIDEODRIVER unset without an X display; resized to 400x600
// points it has 800x1200 pixels; moved to an output of scale 1 it has 400x600; closing it through
// the compositor ends the run with 0. --scale still
// wins.
TEST(Wayland, OnAScale2OutputTheFramesHaveTwiceTheWindowsPixelsAndClosingEndsWith0) {
  // A second output of scale 1 to the right of the first, there from the start: SDL 2.26 did not
  // see the window move to an output made while it was open.
  START_SWAY(sway,
             output(1600, 1200, 2) + "output HEADLESS-2 resolution 800x600 scale 1 pos 800 0\n" +
                 "for_window [app_id=\".*\"] floating enable\n",
             2);
  auto app = sway.run({"--output", sway.frames(), "--date", "2026-12-19"});
  ASSERT_TRUE(app->wait_for([](const auto& t) { return qvtest::last_ticks(t) >= 4; })) << app->err() << sway.log();
  std::string why;
  const host::Frame shot = sway.screenshot(&why);
  const std::string ours = "[pid=" + std::to_string(app->pid()) + "]";
  // Resized on the scale-2 output: laid out at the new size in points, twice as many pixels.
  const auto resized = sway.command({"swaymsg", ours, "resize", "set", "width", "400", "px", "height", "600", "px"});
  EXPECT_EQ(resized.exit_code, 0) << resized.out << resized.err;
  EXPECT_TRUE(app->wait_for_line("viewLayoutSubviews: backing 800x1200")) << app->err();
  // Moved to an output of scale 1: the same points, half the pixels, laid out anew.
  const auto moved = sway.command({"swaymsg", ours, "move", "container", "to", "output", "HEADLESS-2"});
  EXPECT_EQ(moved.exit_code, 0) << moved.out << moved.err;
  EXPECT_TRUE(app->wait_for_line("viewLayoutSubviews: backing 400x600")) << app->err();
  // The window, wherever the focus is now.
  const auto killed = sway.command({"swaymsg", ours, "kill"});
  EXPECT_EQ(killed.exit_code, 0) << killed.out << killed.err;
  ASSERT_EQ(app->wait_exit(), 0) << app->err();
  const auto t = app->trace();
  EXPECT_NE(std::find(t.begin(), t.end(), "viewLayoutSubviews: backing 640x960 ticks 1"), t.end()) << app->err();
  std::vector<host::Frame> frames = read_frames(sway.frames());
  ASSERT_FALSE(frames.empty()) << app->err();
  // Until the window was resized; after it, 800x1200, and once moved 400x600.
  std::erase_if(frames, [](const host::Frame& f) {
    return (f.width == 800 && f.height == 1200) || (f.width == 400 && f.height == 600);
  });
  ASSERT_FALSE(frames.empty()) << app->err();
  for (const host::Frame& f : frames) {
    ASSERT_EQ(f.width, 640);
    ASSERT_EQ(f.height, 960);
  }
  ASSERT_EQ(shot.width, 1600) << why;
  const Box box = drawn_box(shot);
  EXPECT_EQ(box.width, 640);
  EXPECT_EQ(box.height, 960);
  EXPECT_TRUE(shows_one_of(shot, box.x, box.y, frames)) << "the window does not show a frame pixel for pixel";

  // --scale given: the window is as many pixels as it says, whatever the output's scale.
  std::filesystem::remove_all(sway.frames());
  std::filesystem::create_directory(sway.frames());
  if (geteuid() == 0) {
    ASSERT_EQ(chown(sway.frames().c_str(), 65534, 65534), 0);
  }
  auto fixed = sway.run({"--scale", "1", "--frames", "3", "--output", sway.frames()});
  EXPECT_EQ(fixed->wait_exit(), 0) << fixed->err();
  for (const host::Frame& f : read_frames(sway.frames())) {
    EXPECT_EQ(f.width, 320);
    EXPECT_EQ(f.height, 480);
  }
}

// SDL's framebuffer hint in the user's environment, either way, changes nothing: the window is
// not drawn through SDL's window surface on Wayland (with the hint off it had none, and the run
// ended at once with "cannot draw into the window ()").
TEST(Wayland, SDLsFramebufferHintInTheEnvironmentChangesNothing) {
  START_SWAY(sway, output(800, 600, 1));
  for (const char* hint : {"0", "1"}) {
    auto app = sway.run({"--frames", "3"}, {{"SDL_VIDEODRIVER", "wayland"}, {"SDL_FRAMEBUFFER_ACCELERATION", hint}});
    EXPECT_EQ(app->wait_exit(), 0) << hint << "\n" << app->err();
    EXPECT_EQ(qvtest::last_ticks(app->trace()), 3) << hint << "\n" << app->err();
  }
}

// The window leaves the screensaver and the idle lock alone: sway sees no idle inhibitor on it.
// SDL_VIDEO_ALLOW_SCREENSAVER=0 in the environment is the user's choice, and shows that sway
// would report one.
TEST(Wayland, TheWindowKeepsNoIdleLockOffUnlessTheUserAsks) {
  START_SWAY(sway, output(800, 600, 1));
  const struct {
    const char* allow;
    bool inhibited;
  } rows[] = {{"", false}, {"0", true}};
  for (const auto& r : rows) {
    auto app =
        sway.run({"--date", "2026-12-19"}, {{"SDL_VIDEODRIVER", "wayland"}, {"SDL_VIDEO_ALLOW_SCREENSAVER", r.allow}});
    ASSERT_TRUE(app->wait_for([](const auto& t) { return qvtest::last_ticks(t) >= 3; })) << app->err() << sway.log();
    const auto tree = sway.command({"swaymsg", "-t", "get_tree"});
    ASSERT_EQ(tree.exit_code, 0) << tree.err;
    // Ours is the only window, so the tree's one view is it.
    ASSERT_NE(tree.out.find("\"pid\": " + std::to_string(app->pid()) + ","), std::string::npos) << tree.out;
    EXPECT_EQ(qvtest::occurrences(tree.out, "\"inhibit_idle\": true"), r.inhibited ? 1u : 0u) << r.allow << tree.out;
    EXPECT_EQ(qvtest::occurrences(tree.out, "\"inhibit_idle\": false"), r.inhibited ? 0u : 1u) << r.allow << tree.out;
    const auto killed = sway.command({"swaymsg", "[pid=" + std::to_string(app->pid()) + "]", "kill"});
    EXPECT_EQ(killed.exit_code, 0) << killed.out << killed.err;
    EXPECT_EQ(app->wait_exit(), 0) << app->err();
  }
}

// Compositors match the app_id to the desktop file's id (icon, grouping with the launcher); a
// WM class the user names still wins.
TEST(Wayland, TheWindowsAppIdIsTheDesktopFilesId) {
  START_SWAY(sway, output(800, 600, 1));
  const struct {
    const char* wmclass;
    const char* app_id;
  } rows[] = {{"", "org.quorvelle.Quorvelle"}, {"mine", "mine"}};
  for (const auto& r : rows) {
    auto app =
        sway.run({"--date", "2026-12-19"}, {{"SDL_VIDEODRIVER", "wayland"}, {"SDL_VIDEO_X11_WMCLASS", r.wmclass}});
    ASSERT_TRUE(app->wait_for([](const auto& t) { return qvtest::last_ticks(t) >= 3; })) << app->err() << sway.log();
    const auto tree = sway.command({"swaymsg", "-t", "get_tree"});
    ASSERT_EQ(tree.exit_code, 0) << tree.err;
    EXPECT_EQ(qvtest::occurrences(tree.out, std::string("\"app_id\": \"") + r.app_id + "\""), 1u) << tree.out;
    const auto killed = sway.command({"swaymsg", "[pid=" + std::to_string(app->pid()) + "]", "kill"});
    EXPECT_EQ(killed.exit_code, 0) << killed.out << killed.err;
    EXPECT_EQ(app->wait_exit(), 0) << app->err();
  }
}

// cage answers the window's decoration request with "client side" while the window is first
// shown, on which SDL 2.26 drops its shell role: the window is given one again, takes cage's whole
// output (1280x720 headless) and draws at that size to the end of the run. Before, it was never
// mapped, the screen stayed black and every frame stayed 320x480.
TEST(Wayland, UnderCageTheWindowIsMappedAndTakesTheWholeOutput) {
  if (!installed("cage")) GTEST_SKIP() << "cage is needed (scripts/deps test installs it)";
  const std::string base = qvtest::make_temp_dir("qv-cage");
  const std::string runtime = base + "/run", frames = base + "/frames";
  fs::create_directory(runtime);
  fs::create_directory(frames);
  qvtest::copy_program_to(base);
  std::map<std::string, std::string> env = copied_suppressions(base);
  std::vector<std::string> argv = {"cage", "--",     base + "/quorvelle", "--frames", "48", "--output",
                                   frames, "--date", "2026-12-19"};
  if (geteuid() == 0) {
    for (const auto& entry : fs::recursive_directory_iterator(base))
      ASSERT_EQ(lchown(entry.path().c_str(), 65534, 65534), 0) << entry.path();
    ASSERT_EQ(lchown(base.c_str(), 65534, 65534), 0);
    argv.insert(argv.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  }
  chmod(runtime.c_str(), 0700);
  env.insert({{"XDG_RUNTIME_DIR", runtime},
              {"WLR_BACKENDS", "headless"},
              {"WLR_RENDERER", "pixman"},
              {"WLR_LIBINPUT_NO_DEVICES", "1"},
              {"HOME", base},
              {"DISPLAY", ""},
              {"WAYLAND_DISPLAY", ""},
              {"SDL_VIDEODRIVER", "wayland"},
              {"QV_TRACE", "1"}});
  const qvtest::ChildResult r = qvtest::run_command(argv, env, 120);
  EXPECT_NE(r.err.find("viewLayoutSubviews: backing 1280x720"), std::string::npos) << r.err;
  const std::vector<host::Frame> shown = read_frames(frames);
  ASSERT_EQ(shown.size(), 48u) << r.err;
  EXPECT_EQ(shown.back().width, 1280) << r.err;
  EXPECT_EQ(shown.back().height, 720);
}

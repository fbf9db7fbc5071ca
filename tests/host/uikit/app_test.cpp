// UIApplicationMain end to end: this test program run again as the test application.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/base/frame.hpp"
#include "host/test_app.hpp"
#include "support/png.hpp"
#include "support/support.hpp"

// Handed to posix_spawn below, so that the child started there gets this process's environment.
extern char** environ;

namespace {

std::string self_exe() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  // readlink does not end the text with a NUL, so the string is built from the returned length; a
  // failure gives an empty path.
  return n > 0 ? std::string(buf, std::size_t(n)) : std::string();
}

// Puts the program's own path and "--as-app" in front of the options, the order in which
// run_as_app expects them, and returns the exit code and both output streams of the finished run.
qvtest::ChildResult run_app(std::vector<std::string> args, const std::map<std::string, std::string>& env = {}) {
  args.insert(args.begin(), {self_exe(), "--as-app"});
  return qvtest::run_command(args, env);
}

// A set makes the comparison independent of the order in which the folder lists its names.
std::set<std::string> files_in(const std::string& dir) {
  const std::vector<std::string> names = qvtest::names_in(dir);
  return {names.begin(), names.end()};
}

class App : public ::testing::Test {
protected:
  // Gives each test its own folder with a nib in it. The frames folder is only named here, not
  // made; making it is left to the program under test.
  void SetUp() override {
    dir = qvtest::make_temp_dir("qv-app");
    nib = qvtest::write_test_nib(dir);
    out = dir + "/frames";
  }
  std::string write_nib(const std::string& name, const std::string& text) {
    std::string path = dir + "/" + name;
    std::ofstream(path) << text;
    return path;
  }
  std::string dir, nib, out;
};

}  // namespace

TEST_F(App, HeadlessRunWritesExactlyTheFrameCountAsPngFiles) {
  auto r = run_app({"--headless", "--frames", "3", "--output", out, "--nib", nib, "--size", "32x48", "--scale", "2"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "launch UIApplication\nlayout 64x96\n");
  // The duration follows from the count: 3 frames at 24 a second are 0.125 s.
  EXPECT_EQ(r.err, "quorvelle: wrote 3 frames (0.125 s at 24 fps) to " + out + "\n");
  EXPECT_EQ(files_in(out), (std::set<std::string>{"frame-00000.png", "frame-00001.png", "frame-00002.png"}));
  host::Frame f;
  ASSERT_TRUE(qvtest::read_png(out + "/frame-00002.png", f));
  EXPECT_EQ(f.width, 64);
  EXPECT_EQ(f.height, 96);
  // The value reads as red, green, blue, alpha: 0x02, 0x80 (128), 0xff, 0xff. The opposite corner
  // is checked as well, to show that the clear covered the whole 64x96 frame.
  EXPECT_EQ(f.pixel(0, 0), 0x0280ffffu);  // the third frame: red 2
  EXPECT_EQ(f.pixel(63, 95), 0x0280ffffu);
}

TEST_F(App, HelpAndVersion) {
  auto help = run_app({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  // rfind with position 0 can match only at the very start, so a result of 0 means that the text
  // begins with the string.
  EXPECT_EQ(help.out.rfind("Usage: quorvelle [options]\n", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("--headless"), std::string::npos);
  auto version = run_app({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out.rfind("quorvelle 0.2.0\nCopyright (c) 2026 The Quorvelle authors\nLicense: MIT", 0), 0u)
      << version.out;
}

TEST_F(App, FailuresBeforeDrawingHaveOneLineAndTheirStatus) {
  const std::string bad_class = write_nib("Bad.nib", "object app TaDelegate\nobject v NoSuchView\n");
  struct Row {
    std::vector<std::string> args;
    int status;
    std::string line;  // the start of the one line on standard error
  };
  // Option values that do not parse give status 64; nibs and output folders that cannot be used
  // give 1. Lines are compared by their start, so a row may leave out a tail that depends on the
  // machine.
  const Row rows[] = {
      {{"--headless", "--frames", "zero", "--output", out, "--nib", nib},
       64,
       "quorvelle: --frames: expected a positive whole number, got 'zero'"},
      {{"--headless", "--scale", "-1", "--output", out, "--nib", nib}, 64, "quorvelle: --scale: expected"},
      {{"--headless", "--frames", "2", "--output", out, "--nib", bad_class},
       1,
       "quorvelle: " + bad_class + ":2: unknown class NoSuchView"},
      {{"--headless", "--frames", "2", "--output", out, "--nib", dir + "/None.nib"},
       1,
       "quorvelle: " + dir + "/None.nib: cannot open: No such file or directory"},
      {{"--headless", "--frames", "2", "--output", out}, 1, "quorvelle: Quorvelle.nib: not found beside the program ("},
      {{"--headless", "--frames", "2", "--output", "/proc/qv-no-such/frames", "--nib", nib},
       1,
       "quorvelle: --output: cannot make the folder /proc/qv-no-such/frames"},
      {{"--headless", "--frames", "2", "--output", nib, "--nib", nib},
       1,
       "quorvelle: --output: " + nib + " is not a folder"},
  };
  for (const Row& r : rows) {
    auto res = run_app(r.args);
    EXPECT_EQ(res.exit_code, r.status) << r.line << "\n" << res.err;
    EXPECT_EQ(res.err.rfind(r.line, 0), 0u) << res.err;
    // Exactly one newline: the message is neither missing its end nor followed by a second line.
    EXPECT_EQ(qvtest::occurrences(res.err, "\n"), 1u) << res.err;
    EXPECT_EQ(res.out, "") << r.line;  // nothing launched
    EXPECT_TRUE(files_in(out).empty()) << r.line;
  }
}

TEST_F(App, AnErrorNoCallbackCaughtEndsTheRunWithStatus70AndKeepsTheFramesBeforeIt) {
  struct Row {
    std::string delegate, line, out;
    std::set<std::string> frames;
  };
  // The two launch rows expect no output at all, because their launch methods replace the one that
  // prints and the error comes before any layout.
  const Row rows[] = {
      {"TaThrowsOnTick",
       "quorvelle: terminating on an uncaught exception: the test delegate gave up\n",
       "launch UIApplication\nlayout 32x48\n",
       {"frame-00000.png"}},  // the layout's frame, presented before the first tick
      // Without an address-space limit; with one, the line names it after this.
      {"TaOutOfMemoryAtLaunch", "quorvelle: out of memory", "", {}},
      {"TaNoThreadAtLaunch",
       "quorvelle: cannot start a thread: Resource temporarily unavailable (is ulimit -u too small?)\n",
       "",
       {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.delegate);
    // The same nib as write_test_nib makes, with only the delegate's class changed.
    const std::string failing = write_nib(r.delegate + ".nib", "object app " + r.delegate +
                                                                   "\nobject glview TaGLView\ndelegate app\nview "
                                                                   "glview\nconnect app.view = glview\n");
    // A folder for each row, so that frames kept by one run cannot be counted in the next.
    const std::string frames = out + "-" + r.delegate;
    auto res = run_app({"--headless", "--frames", "3", "--output", frames, "--nib", failing, "--size", "32x48"});
    EXPECT_EQ(res.exit_code, 70) << res.err;
    EXPECT_EQ(res.err.rfind(r.line, 0), 0u) << res.err;
    EXPECT_EQ(qvtest::occurrences(res.err, "\n"), 1u) << res.err;
    EXPECT_EQ(res.out, r.out);
    EXPECT_EQ(files_in(frames), r.frames);
  }
}

TEST_F(App, WithoutADisplayAWindowedRunSuggestsHeadless) {
  // Empty values hide a display that the machine running the tests may have.
  auto r = run_app({"--nib", nib}, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(qvtest::occurrences(r.err, "\n"), 1u) << r.err;
  EXPECT_NE(r.err.find("--headless"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
}

TEST_F(App, AHeadlessRunThatCannotReachItsFrameCountEnds) {
  // A view that draws nothing: the timer ticks but nothing is ever presented.
  const std::string no_view = write_nib("NoView.nib", "object app TaDelegate\nobject v UIView\ndelegate app\nview v\n");
  auto stalled = run_app({"--headless", "--frames", "5", "--nib", no_view});
  EXPECT_EQ(stalled.exit_code, 1);
  EXPECT_EQ(stalled.err, "quorvelle: no frame presented in 60 seconds after 0 of 5 frames\n");
  // A delegate that does nothing: no context and no timer, so nothing can happen at all.
  const std::string no_delegate =
      write_nib("NoDelegate.nib", "object idle NSObject\nobject v TaGLView\ndelegate idle\nview v\n");
  auto dry = run_app({"--headless", "--frames", "5", "--nib", no_delegate});
  EXPECT_EQ(dry.exit_code, 1);
  EXPECT_EQ(dry.err, "quorvelle: nothing left to run after 0 of 5 frames\n");
  // The layout line still appears, since the view prints it before it looks for a context; 320x480
  // is the size when no --size is given.
  EXPECT_EQ(dry.out, "layout 320x480\n");
}

TEST_F(App, SignalsWarnAboutMemoryAndEndTheRunWithStatusZero) {
  // A real-time headless run with no frame count goes on until a signal ends it.
  const std::string log = dir + "/stdout.txt";
  // Started by hand instead of through run_app, because the test needs the process id while the
  // child is still running.
  std::vector<std::string> args = {self_exe(), "--as-app", "--headless", "--nib", nib, "--output", out};
  std::vector<char*> argv = qvtest::c_argv(args);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // Sends the child's standard output to a file, which wait_for can read again and again during
  // the run.
  posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&fa);
  auto wait_for = [&](const std::string& text) {
    for (int i = 0; i < 6000; ++i) {  // a minute: a bound only a line that never comes reaches
      // Reads the whole file each time, so a line written before the call is found too.
      if (qvtest::read_file(log).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  };
  // The signals must wait until the application is up: by default SIGUSR1 ends a process that has
  // not yet set a handler for it.
  EXPECT_TRUE(wait_for("layout 320x480\n"));
  kill(pid, SIGUSR1);
  // Seen before SIGTERM is sent, so that the end of the run cannot overtake the warning.
  EXPECT_TRUE(wait_for("memory warning\n"));
  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // A normal exit shows that the program handled SIGTERM; the default action would have ended it
  // by the signal, with no exit status to read.
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // How many frames there are depends on timing, so only a minimum is checked.
  EXPECT_GE(files_in(out).size(), 1u);
  for (const std::string& f : files_in(out)) EXPECT_EQ(f.rfind("frame-", 0), 0u) << f;
}

TEST_F(App, AWindowedRunEndsAtItsFrameCount) {
  const char* d = std::getenv("DISPLAY");
  // A windowed run needs a display, so an unset or empty DISPLAY skips the test instead of failing
  // it.
  if (!d || !*d) GTEST_SKIP() << "DISPLAY is not set: run under xvfb-run -a";
  auto r = run_app({"--frames", "6", "--nib", nib, "--output", out, "--size", "80x60"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "launch UIApplication\nlayout 80x60\n");
  // --output works without --headless as well: the frames shown in the window are also written,
  // one file each.
  EXPECT_EQ(files_in(out).size(), 6u);
}

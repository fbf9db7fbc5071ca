// Never stuck, never aborted: whatever the main thread is stuck in (fontconfig reading zeros, an
// X server that never answers, a GL driver that never finishes a frame), a stop signal ends the
// program within a second with status 0 and no partial file; left alone, the start-up deadlines
// end it with one line and status 1; limits of threads and memory end in words.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/app_support.hpp"
#include "support/display_lock.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// An X server that accepts connections and never says a word: a listening socket at
// /tmp/.X11-unix/XN that nobody accepts from, for a display number no server has (held by its
// lock file).
class SilentXServer {
public:
  SilentXServer() : lock_(60 + getpid() % 30) {
    if (lock_.number() < 0) return;
    mkdir("/tmp/.X11-unix", 01777);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    lock_.socket_path().copy(addr.sun_path, sizeof addr.sun_path - 1);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(fd, 16) == 0)
      fd_ = fd;
    else
      close(fd);
  }
  ~SilentXServer() {
    for (int fd : clients_) close(fd);
    if (fd_ < 0) return;
    close(fd_);
    unlink(lock_.socket_path().c_str());
  }
  std::string display() const { return fd_ < 0 ? std::string() : lock_.display(); }
  // Waits for a client to connect, and holds its connection open without a word.
  bool client_came(double timeout_s) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(timeout_s * 1000)) != 1) return false;
    const int fd = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) clients_.push_back(fd);
    return fd >= 0;
  }

private:
  qvtest::DisplayLock lock_;
  int fd_ = -1;
  std::vector<int> clients_;
};

// The sanitizer's runtime must come first among the libraries unless told that a preloaded one may
// come before it.
std::string asan_options_with_preload() {
  const char* own = std::getenv("ASAN_OPTIONS");
  return std::string(own ? own : "") + (own && *own ? ":" : "") + "verify_asan_link_order=0";
}

// Whether the process's main thread waits in the system call nr. ThreadSanitizer holds a signal
// that comes between its checks until the next call it watches, which a thread waiting for ever
// never makes: so the signal is sent once the program waits, as a user's would be. True where the
// kernel does not tell.
bool waits_in(pid_t pid, long nr) {
  const std::string text = qvtest::read_file("/proc/" + std::to_string(pid) + "/syscall");
  if (text.empty()) return true;
  return std::strtol(text.c_str(), nullptr, 10) == nr;
}

// Polls for a state the process reaches on its own; false when it is not there in timeout_s.
bool reached(const std::function<bool()>& state, double timeout_s) {
  const auto until = Clock::now() + std::chrono::duration<double>(timeout_s);
  while (!state()) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Whether the process has the file open.
bool has_open(pid_t pid, const std::string& file) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(fds, ec)) {
    std::error_code link_ec;
    if (std::filesystem::read_symlink(e.path(), link_ec) == file) return true;
  }
  return false;
}

struct Stuck {
  const char* name;
  std::vector<std::string> args;
  std::map<std::string, std::string> env;
  // Whether the running program has reached the step it is stuck in.
  std::function<bool(pid_t)> is_stuck;
};

std::vector<Stuck> stuck_states(SilentXServer& x, const std::string& out) {
  const std::string mark = out + "/../stuck-gl.mark";
  return {
      {"fontconfig reading zeros",
       {"--headless", "--frames", "3", "--output", out},
       {{"FONTCONFIG_FILE", "/dev/zero"}},
       [](pid_t pid) { return has_open(pid, "/dev/zero"); }},
      {"an X server that never answers",
       {"--frames", "3"},
       {{"DISPLAY", x.display()}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}},
       [&x, came = false](pid_t pid) mutable {
         came = came || x.client_came(0.05);
         return came && waits_in(pid, SYS_poll);
       }},
      {"a GL driver that never finishes a frame",
       {"--headless", "--frames", "3", "--output", out, "--video", out + "/run.y4m"},
       {{"LD_PRELOAD", QV_STUCK_GL}, {"ASAN_OPTIONS", asan_options_with_preload()}, {"QV_STUCK_GL_MARK", mark}},
       [mark](pid_t pid) { return access(mark.c_str(), F_OK) == 0 && waits_in(pid, SYS_pause); }},
  };
}

// The most address space (VmPeak, in KiB) that a headless run of two frames of the size maps, as
// the run reads it at its exit; 0 when the run failed.
std::uint64_t peak_kib(const std::string& size, const std::string& dir) {
  const std::string status = dir + "/status-" + size;
  const qvtest::ChildResult r =
      qvtest::run_quorvelle({"--headless", "--frames", "2", "--size", size, "--output", dir + "/peak-" + size},
                            {{"LD_PRELOAD", QV_EXIT_PROBE}, {"QV_EXIT_PROBE_STATUS", status}}, 120);
  std::filesystem::remove_all(dir + "/peak-" + size);
  if (r.exit_code != 0) return 0;
  const std::string text = qvtest::read_file(status);
  const std::size_t at = text.find("VmPeak:");
  return at == std::string::npos ? 0 : std::strtoull(text.c_str() + at + 7, nullptr, 10);
}

}  // namespace

// The run's deadlines are left at their length (scale 1), so that a stop that did not work shows
// as a deadline's status 1 and line, whatever the machine's load: the grace's own line says that
// the stop ended the run, and no bound in seconds is needed to tell the two apart.

TEST(Stop, SigtermEndsAStuckProgramWithinASecondWithoutAPartialFile) {
  SilentXServer x;
  ASSERT_FALSE(x.display().empty()) << "no display number free for the silent server";
  const std::string dir = qvtest::make_temp_dir("qv-stop");
  mkdir((dir + "/frames").c_str(), 0777);  // the video is written there too
  for (Stuck& s : stuck_states(x, dir + "/frames")) {
    SCOPED_TRACE(s.name);
    s.env["QV_TEST_DEADLINE_SCALE"] = "1";
    qvtest::Running app(s.args, s.env);
    ASSERT_TRUE(reached([&] { return s.is_stuck(app.pid()) || app.wait_exit(0) != -1; }, 60))
        << "never reached the stuck step: " << app.err();
    ASSERT_EQ(app.wait_exit(0), -1) << "ended before the signal: " << app.err();
    kill(app.pid(), SIGTERM);
    EXPECT_EQ(app.wait_exit(60), 0) << app.err();
    EXPECT_NE(app.err().find("quorvelle: SIGTERM: the run did not end in time; ended without finishing\n"),
              std::string::npos)
        << app.err();
    // Neither a frame or the video being written nor the video's lock file.
    EXPECT_EQ(qvtest::names_in(dir + "/frames"), std::vector<std::string>{});
  }
}

TEST(Stop, TheDisplayAndTheFirstFrameHaveDeadlines) {
  SilentXServer x;
  ASSERT_FALSE(x.display().empty()) << "no display number free for the silent server";
  const std::string dir = qvtest::make_temp_dir("qv-deadline");
  mkdir((dir + "/frames").c_str(), 0777);
  const std::vector<Stuck> states = stuck_states(x, dir + "/frames");
  struct Case {
    const Stuck& stuck;
    std::string line;
  } cases[] = {
      {states[1], "quorvelle: cannot reach the X display " + x.display() +
                      ": no answer in 1 s; use --headless to draw without a window\n"},
      {states[2], "quorvelle: the GL driver has not finished the first frame in 1 s\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stuck.name);
    std::map<std::string, std::string> env = c.stuck.env;
    env["QV_TEST_DEADLINE_SCALE"] = "0.1";
    env["QV_TRACE"] = "";  // the deadline's line alone
    qvtest::Running app(c.stuck.args, env);
    // Timed from where it is stuck to the deadline's line: not the start, nor the process's exit
    // (the driver's shader-cache thread may be in a disk write), which a loaded machine makes long.
    ASSERT_TRUE(reached([&] { return c.stuck.is_stuck(app.pid()) || app.wait_exit(0) != -1; }, 60)) << app.err();
    const auto t0 = Clock::now();
    ASSERT_TRUE(reached([&] { return app.err() == c.line || app.wait_exit(0) != -1; }, 60)) << app.err();
    EXPECT_LT(seconds_since(t0), 10.0);
    EXPECT_EQ(app.wait_exit(60), 1) << app.err();
    EXPECT_EQ(app.err(), c.line);
    EXPECT_EQ(qvtest::names_in(dir + "/frames"), std::vector<std::string>{});
  }
}

// As a user of its own, which no other process has, so that the limit counts this run alone.
TEST(Stop, ASmallThreadLimitStillDrawsEveryFrame) {
  if (geteuid() != 0) GTEST_SKIP() << "needs to become a user whose thread limit holds";
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer's own threads do not fit the limit";
#endif
  const std::string dir = qvtest::make_temp_dir("qv-threads");
  chmod(dir.c_str(), 0777);
  const std::string program = qvtest::copy_program_to(dir);
  for (const char* limit : {"2", "6"}) {
    SCOPED_TRACE(std::string("ulimit -u ") + limit);
    const std::string out = dir + "/frames-" + limit;
    const qvtest::ChildResult r = qvtest::run_shell(
        R"(exec setpriv --reuid=54331 --regid=54331 --clear-groups prlimit --nproc="$1" "$3" --headless --frames 3 --output "$2")",
        {limit, out, program}, {}, 60);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(qvtest::frame_files(out),
              (std::vector<std::string>{"frame-00000.png", "frame-00001.png", "frame-00002.png"}))
        << r.err;
  }
}

// Too little address space for the frames: whichever allocation fails first (the application's,
// GL's storage or a frame writer's, where Mesa's address-space layout decides), the run ends in words that say
// memory, never in an abort or a driver crash; nothing is left in the folder. Mesa maps more with more
// cores (a thread and an arena each), so the second limit is taken from what the same run maps without
// one: halfway between a run of tiny frames and one of these, so that it runs short in the frames' memory.
TEST(Stop, TooSmallAnAddressSpaceForTheFramesIsOutOfMemoryNotAnAbort) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer cannot start under an address-space limit";
#endif
  const std::string dir = qvtest::make_temp_dir("qv-memory");
  const std::uint64_t tiny = peak_kib("16x16", dir), whole = peak_kib("8192x8192", dir);
  ASSERT_GT(tiny, 0u);
  ASSERT_GT(whole, tiny + (std::uint64_t{256} << 10)) << "two 8192x8192 frames map less than one frame's 256 MiB";
  const std::string halfway = std::to_string((tiny + (whole - tiny) / 2) >> 10 << 10);
  for (const auto& [limit, size] :
       {std::pair<std::string, std::string>{"4194304", "16384x16384"}, {halfway, "8192x8192"}}) {
    SCOPED_TRACE(std::string("ulimit -v ") + limit + " --size " + size);
    const std::string out = dir + "/frames-" + limit;
    const qvtest::ChildResult r = qvtest::run_shell(
        R"(ulimit -v "$1" && exec "$0" --headless --frames 2 --size "$2" --output "$3")", {limit, size, out}, {}, 120);
    if (r.exit_code == 2) {
      EXPECT_NE(r.err.find("Fatal error: exception Out_of_memory\n"), std::string::npos) << r.err;
    } else {
      // GL's storage (an incomplete framebuffer) or a frame writer's buffer ran short: one line
      // either way, naming memory and the limit.
      EXPECT_EQ(r.exit_code, 1) << r.err;
      const std::string limit_named =
          "memory under the address-space limit of " + std::to_string(std::stoull(limit) >> 10) + " MiB (ulimit -v)\n";
      const bool incomplete = r.err.find(
                                  "quorvelle: the framebuffer is incomplete: no frame can be read from it; GL "
                                  "may be out of " +
                                  limit_named) != std::string::npos;
      const bool unwritten = r.err.find("quorvelle: cannot write a frame: ") != std::string::npos &&
                             r.err.find(": out of " + limit_named) != std::string::npos;
      EXPECT_TRUE(incomplete || unwritten) << r.err;
      EXPECT_EQ(qvtest::occurrences(r.err, "\n"), 1u) << r.err;
    }
    for (const std::string& name : qvtest::names_in(out))
      EXPECT_EQ(name.find(".part"), std::string::npos) << "left behind: " << name;
  }
}

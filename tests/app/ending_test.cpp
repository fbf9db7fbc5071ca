// A run ended hard keeps every whole frame it wrote, the video too: a second stop signal, a stop
// the run cannot answer (a writer stuck on a FIFO nobody reads), the X server going away, and a
// run killed outright, whose leftovers the next run on the same names removes. Each row checks
// the status, the line, the video's frames (ffprobe) and that nothing but whole frames remains.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "support/app_support.hpp"
#include "support/png.hpp"

namespace {

// The frames of the stream as ffprobe counts them; -1 when it cannot read it.
long video_frames(const std::string& path) {
  const qvtest::ChildResult r = qvtest::run_command(
      {"ffprobe", "-v", "error", "-count_frames", "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", path}, {},
      60);
  return r.exit_code == 0 && !r.out.empty() ? std::stol(r.out) : -1;
}

// The folder holds frame-00000.png ... frame-(n-1).png, each a whole PNG, and nothing else.
void expect_whole_frames(const std::string& dir, std::size_t n) {
  const std::vector<std::string> names = qvtest::names_in(dir);
  ASSERT_EQ(names.size(), n) << dir;
  for (std::size_t i = 0; i < names.size(); ++i) {
    char want[32];
    std::snprintf(want, sizeof want, "frame-%05zu.png", i);
    EXPECT_EQ(names[i], want);
    host::Frame frame;
    EXPECT_TRUE(qvtest::read_png(dir + "/" + names[i], frame)) << names[i] << " is not whole";
  }
}

// The last line of standard error that is not a trace line.
std::string last_message(const std::string& err) {
  std::string last;
  std::size_t start = 0;
  while (start < err.size()) {
    const std::size_t end = err.find('\n', start);
    const std::string line = err.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (line.rfind("quorvelle: trace: ", 0) != 0 && !line.empty()) last = line;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return last;
}

// What the end said it kept: the PNG frames and the video's, from "...; kept N frames in O and [M
// in] V" or "wrote N frames (...) to O and V".
struct Kept {
  bool forced = false;
  long frames = -1, video = -1;
};
Kept kept_in(const std::string& line, const std::string& out, const std::string& video) {
  Kept k;
  std::smatch m;
  const std::regex forced("quorvelle: .*; kept ([0-9]+) frames? in " + out + " and (([0-9]+) in )?" + video);
  const std::regex wrote("quorvelle: wrote ([0-9]+) frames? \\(.*\\) to " + out + " and " + video);
  if (std::regex_match(line, m, forced)) {
    k.forced = true;
    k.frames = std::stol(m[1]);
    k.video = m[3].matched ? std::stol(m[3]) : k.frames;
  } else if (std::regex_match(line, m, wrote)) {
    k.frames = k.video = std::stol(m[1]);
  }
  return k;
}

class Ending : public ::testing::Test {
protected:
  void SetUp() override {
    if (access("/usr/bin/ffprobe", X_OK) != 0) GTEST_SKIP() << "ffprobe is needed (scripts/deps test installs it)";
    dir = qvtest::make_temp_dir("qv-ending");
    out = dir + "/o";
    video = dir + "/v.y4m";
  }
  // The folder and the video hold what the line says, and nothing else is left.
  void expect_kept(const Kept& k) {
    ASSERT_GT(k.frames, 0);
    EXPECT_EQ(qvtest::names_in(dir), (std::vector<std::string>{"o", "v.y4m"}));
    expect_whole_frames(out, static_cast<std::size_t>(k.frames));
    EXPECT_EQ(video_frames(video), k.video);
  }
  std::string dir, out, video;
};

}  // namespace

// A second stop signal, however it comes: two kinds back to back, or one to a whole process group
// through a wrapper that passes it on as well. Whether it lands during the orderly end or the
// first one finished it already, the whole frames stay.
TEST_F(Ending, ASecondStopSignalKeepsEveryWholeFrameAndTheVideo) {
  const struct {
    const char* what;
    std::vector<int> signals;
    bool group;  // through setsid timeout, to the group
  } rows[] = {
      {"SIGINT then SIGTERM", {SIGINT, SIGTERM}, false},
      {"SIGTERM then SIGHUP", {SIGTERM, SIGHUP}, false},
      {"SIGTERM to the group of timeout", {SIGTERM}, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    SetUp();
    std::vector<std::string> args{"--headless", "--output", out, "--video", video};
    std::string program;
    if (r.group) {
      args.insert(args.begin(), {"timeout", "-k", "30", "120", qvtest::binary()});
      program = "/usr/bin/setsid";
    }
    qvtest::Running app(args, {}, program);
    ASSERT_TRUE(app.wait_for_line("drawView: ticks 12", 60)) << app.err();
    for (int sig : r.signals) kill(r.group ? -app.pid() : app.pid(), sig);
    EXPECT_EQ(app.wait_exit(60), 0) << app.err();
    const Kept k = kept_in(last_message(app.err()), out, video);
    ASSERT_GT(k.frames, 0) << app.err();
    expect_kept(k);
  }
}

// A writer stuck on a FIFO that nobody reads holds the run (a frame is larger than the pipe): the
// grace ends it, and it keeps the frames written; the stream, which got no whole frame, is not named.
TEST_F(Ending, AStopThatTheRunCannotAnswerEndsItAfterTheGraceKeepingTheFrames) {
  const std::string fifo = dir + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);  // opened, never read
  ASSERT_GE(reader, 0);
  qvtest::Running app({"--headless", "--size", "1024x1024", "--output", out, "--video", fifo});
  // Stuck for certain: the stream has begun its first frame, and a frame is in the folder.
  pollfd data{reader, POLLIN, 0};
  ASSERT_EQ(poll(&data, 1, 60'000), 1) << app.err();
  ASSERT_TRUE(app.wait_for(
      [&](const auto&) { return !qvtest::names_in(out).empty() && qvtest::names_in(out)[0] == "frame-00000.png"; }, 60))
      << app.err();
  kill(app.pid(), SIGTERM);
  EXPECT_EQ(app.wait_exit(60), 0) << app.err();
  close(reader);
  std::smatch m;
  const std::string line = last_message(app.err());
  ASSERT_TRUE(std::regex_match(line, m,
                               std::regex("quorvelle: SIGTERM: the run did not end in time; ended without finishing; "
                                          "kept ([0-9]+) frames? in " +
                                          out + "( and ([0-9]+ in )?" + fifo + ")?")))
      << app.err();
  EXPECT_EQ(qvtest::names_in(dir), (std::vector<std::string>{"fifo", "o"}));
  expect_whole_frames(out, std::stoul(m[1]));
}

// The X server going away under a window that writes frames and a video: status 1, the line, and
// every whole frame kept, the video named.
TEST_F(Ending, TheXServerGoingAwayKeepsEveryWholeFrameAndTheVideo) {
  if (access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "Xvfb is needed (scripts/deps test installs it)";
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t xvfb = fork();
  if (xvfb == 0) {
    const int null = open("/dev/null", O_RDWR);
    for (int fd : {0, 1, 2}) dup2(null, fd);
    close(ready[0]);
    execlp("Xvfb", "Xvfb", "-displayfd", std::to_string(ready[1]).c_str(), "-screen", "0", "1024x768x24", "-nolisten",
           "tcp", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(ready[1]);
  std::string display = ":";
  for (char c; read(ready[0], &c, 1) == 1 && c != '\n';) display += c;
  close(ready[0]);
  ASSERT_NE(display, ":") << "Xvfb did not start";
  qvtest::Running app({"--date", "2026-12-21", "--output", out, "--video", video},
                      {{"DISPLAY", display}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}});
  const bool drawing = app.wait_for_line("drawView: ticks 12", 60);
  kill(xvfb, SIGKILL);
  waitpid(xvfb, nullptr, 0);
  ASSERT_TRUE(drawing) << app.err();
  EXPECT_EQ(app.wait_exit(60), 1) << app.err();
  const std::string line = last_message(app.err());
  EXPECT_EQ(line.rfind("quorvelle: lost the connection to the X display " + display + "; kept ", 0), 0u) << line;
  const Kept k = kept_in(line, out, video);
  ASSERT_TRUE(k.forced) << app.err();
  expect_kept(k);
}

// A run killed outright leaves its temporary files and the video's lock file; the next run on the
// same names, which holds their locks, removes them, and only its own whole frames remain.
TEST_F(Ending, TheNextRunRemovesWhatAKilledRunLeft) {
  {
    qvtest::Running app({"--headless", "--output", out, "--video", video});
    ASSERT_TRUE(app.wait_for_line("drawView: ticks 12", 60)) << app.err();
    kill(app.pid(), SIGKILL);
    app.wait_exit(60);
  }
  const std::vector<std::string> left = qvtest::names_in(dir);
  ASSERT_TRUE(std::any_of(left.begin(), left.end(), [](const std::string& n) { return n.ends_with(".part"); }))
      << "the killed run left no temporary video: the test shows nothing";
  const qvtest::ChildResult next =
      qvtest::run_quorvelle({"--headless", "--frames", "3", "--output", out, "--video", video, "--overwrite"}, {}, 120);
  EXPECT_EQ(next.exit_code, 0) << next.err;
  expect_kept({false, 3, 3});
}

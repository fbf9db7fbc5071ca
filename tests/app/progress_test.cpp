// What the program says about a run while it goes: a status line on a terminal (here a
// pseudo-terminal of the test's), nothing of it elsewhere, and the --fps lines.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <sstream>
#include <thread>

#include "support/app_support.hpp"

namespace {

struct TerminalRun {
  int status = -1;
  std::string screen;  // all that the program wrote to its terminal
  double seconds = 0;
};

// Runs the program with its standard error (and output) on a pseudo-terminal.
TerminalRun run_on_terminal(const std::vector<std::string>& args, double timeout_s = 120) {
  std::vector<std::string> argv{qvtest::binary()};
  argv.insert(argv.end(), args.begin(), args.end());
  const auto t0 = std::chrono::steady_clock::now();
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    setenv("TERM", "xterm", 1);
    std::vector<char*> cargs = qvtest::c_argv(argv);
    execv(cargs[0], cargs.data());
    _exit(127);
  }
  TerminalRun r;
  if (pid < 0) return r;
  char buf[4096];
  for (;;) {
    pollfd p{master, POLLIN, 0};
    const double left = timeout_s - std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (left <= 0) {
      kill(pid, SIGKILL);
      break;
    }
    if (poll(&p, 1, int(left * 1000)) <= 0) continue;
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;  // EIO once the program has closed the terminal
    r.screen.append(buf, std::size_t(n));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
  return r;
}

}  // namespace

TEST(Progress, AHeadlessRunWithAFrameCountShowsOneStatusLineOnATerminalOnly) {
  // Long enough for a few redraws: the status line waits a quarter of a second before the first.
  const std::vector<std::string> args = {"--headless", "--frames", "400", "--scale", "2"};
  const TerminalRun t = run_on_terminal(args);
  ASSERT_EQ(t.status, 0) << t.screen;
  const std::regex status_line(R"(\rquorvelle: \d+ of 400 frames, \d+\.\d fps, \d+\.\d s left\x1b\[K\r)");
  const auto draws =
      std::distance(std::sregex_iterator(t.screen.begin(), t.screen.end(), status_line), std::sregex_iterator());
  EXPECT_GE(draws, 1) << t.screen;
  EXPECT_LE(double(draws), t.seconds * 4 + 1) << "at most four redraws a second";
  EXPECT_EQ(qvtest::occurrences(t.screen, "\rquorvelle: "), std::size_t(draws))
      << "nothing else is drawn: " << t.screen;
  EXPECT_EQ(t.screen.find('\n'), std::string::npos) << "the status line adds no line";
  ASSERT_GE(t.screen.size(), 4u);
  EXPECT_EQ(t.screen.substr(t.screen.size() - 4), "\r\x1b[K") << "cleared at the end";

  // The same run into a pipe says nothing.
  auto piped = qvtest::run_quorvelle(args);
  EXPECT_EQ(piped.exit_code, 0);
  EXPECT_EQ(piped.err, "");
}

TEST(Progress, FpsReportsTheFramesPresentedEveryFiveSeconds) {
  // Real time: 24 frames a second, so the first line comes after 120 frames or so.
  qvtest::Running app({"--headless", "--fps"}, {{"QV_TRACE", ""}});
  const std::regex fps_line(R"(^quorvelle: (\d+) frames in (\d+\.\d) seconds = (\d+\.\d{3}) FPS$)");
  std::string found;
  auto find_line = [&] {
    std::istringstream in(app.err());
    for (std::string line; std::getline(in, line);)
      if (std::regex_match(line, fps_line)) {
        found = line;
        return true;
      }
    return false;
  };
  const auto t0 = std::chrono::steady_clock::now();
  while (!find_line() && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(60))
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  kill(app.pid(), SIGTERM);
  ASSERT_EQ(app.wait_exit(), 0) << app.err();
  ASSERT_TRUE(find_line()) << app.err();
  std::smatch m;
  ASSERT_TRUE(std::regex_match(found, m, fps_line));
  EXPECT_NEAR(std::stod(m[2]), 5.0, 0.2) << m[0];
  // The seconds are shown to a tenth: the rate agrees with them to that.
  EXPECT_NEAR(std::stod(m[1]) / std::stod(m[2]), std::stod(m[3]), std::stod(m[3]) * 0.015) << m[0];
  EXPECT_GE(std::stoi(m[1]), 100) << "frames go on at 24 a second: " << m[0];
  EXPECT_LE(std::stoi(m[1]), 125) << m[0];
}

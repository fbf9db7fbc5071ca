// The stop signals and the deadlines in a forked child whose main thread never looks at them: the
// one timer of the grace and the deadlines ends the child, leaving whole files only.
#include "host/desktop/signals.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "host/base/ending.hpp"
#include "host/base/safe_file.hpp"
#include "support/support.hpp"

namespace {

double now_s() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

bool ignored(int sig) {
  struct sigaction sa {};
  sigaction(sig, nullptr, &sa);
  return sa.sa_handler == SIG_IGN;
}

// In the child: a frame file renamed into place and one still being written.
void leave_files(const std::string& dir) {
  const int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::string whole, partial;
  host::UniqueFd a = host::make_temp_file(dir_fd, ".frame-00000.png", &whole);
  host::write_all(a.get(), "whole", 5);
  renameat(dir_fd, whole.c_str(), dir_fd, "frame-00000.png");
  host::forget_temp_file(dir_fd, whole);
  host::UniqueFd b = host::make_temp_file(dir_fd, ".frame-00001.png", &partial);
  host::write_all(b.get(), "half", 4);
  (void)a.release();
  (void)b.release();
}

// The child takes the stop signal as a stuck program would: it never returns to a run loop.
[[noreturn]] void stuck(double limit_s, int status) {
  std::this_thread::sleep_for(std::chrono::duration<double>(limit_s));
  std::fflush(stdout);
  _exit(status);
}

}  // namespace

TEST(Signals, AStopSignalEndsAStuckProcessWithinASecondLeavingWholeFilesOnly) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGUSR2, SIGALRM}) {
    SCOPED_TRACE(strsignal(sig));
    if ((sig == SIGINT || sig == SIGHUP) && ignored(sig)) continue;  // inherited ignored: stays so
    const std::string dir = qvtest::make_temp_dir("qv-stop");
    double sent = 0;
    const qvtest::ChildResult r = qvtest::run_in_child([&] {
      host::install_signal_handlers();
      leave_files(dir);
      std::printf("sent %.6f\n", now_s());
      std::fflush(stdout);
      kill(getpid(), sig);
      while (!host::stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      std::printf("stop seen\n");
      std::fflush(stdout);
      stuck(10, 99);
    });
    const double ended = now_s();
    ASSERT_EQ(std::sscanf(r.out.c_str(), "sent %lf", &sent), 1) << r.out << r.err;
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("stop seen"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, std::string("quorvelle: SIG") + sigabbrev_np(sig) +
                         ": the run did not end in time; ended without finishing\n");
    // The grace is 0.6 s; only a run that the grace did not end reaches this bound.
    EXPECT_LT(ended - sent, 10.0);
    EXPECT_EQ(qvtest::names_in(dir), (std::vector<std::string>{"frame-00000.png"}));
  }
}

// As nohup and a shell's background jobs leave them: the user asked for no stop by these.
TEST(Signals, InterruptInheritedAsIgnoredStaysIgnored) {
  for (const int sig : {SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig == SIGINT ? "SIGINT" : "SIGHUP");
    const qvtest::ChildResult r = qvtest::run_in_child([sig] {
      signal(sig, SIG_IGN);
      host::install_signal_handlers();
      kill(getpid(), sig);
      std::this_thread::sleep_for(std::chrono::milliseconds(1200));  // past the grace
      std::printf("%s\n", host::stop_requested() ? "stop" : "no stop");
      stuck(0, 7);
    });
    EXPECT_EQ(r.exit_code, 7) << r.err;
    EXPECT_EQ(r.out, "no stop\n");
  }
}

// A deadline left in time does nothing; one that passes ends the process with its line and status.
TEST(Signals, ADeadlineThatPassesEndsTheProcessWithItsLineAndStatus) {
  const std::string dir = qvtest::make_temp_dir("qv-deadline");
  const qvtest::ChildResult r = qvtest::run_in_child([&] {
    host::install_signal_handlers();
    { const host::ending::Deadline quick(0.2, "quorvelle: too late", 3); }
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    std::printf("past the first\n");
    std::fflush(stdout);
    leave_files(dir);
    const host::ending::Deadline slow(0.2, "quorvelle: too late", 3);
    stuck(10, 99);
  });
  EXPECT_EQ(r.exit_code, 3) << r.out << r.err;
  EXPECT_EQ(r.out, "past the first\n");
  EXPECT_EQ(r.err, "quorvelle: too late\n");
  EXPECT_EQ(qvtest::names_in(dir), (std::vector<std::string>{"frame-00000.png"}));
}

// A second stop signal does not wait for the grace.
TEST(Signals, ASecondStopSignalEndsTheProcessAtOnce) {
  const std::string dir = qvtest::make_temp_dir("qv-second");
  const qvtest::ChildResult r = qvtest::run_in_child([&] {
    host::install_signal_handlers();
    leave_files(dir);
    kill(getpid(), SIGTERM);
    kill(getpid(), SIGHUP);
    stuck(10, 99);
  });
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "quorvelle: SIGHUP after SIGTERM: ended without finishing\n");
  EXPECT_EQ(qvtest::names_in(dir), (std::vector<std::string>{"frame-00000.png"}));
}

// No thread can be started (a user at the limit of ulimit -u): the same timer ends the run, for a
// stop signal and for a deadline alike, since it needs none.
TEST(Signals, WithoutAThreadTheTimerStillEndsTheStuckProcess) {
  if (geteuid() != 0) GTEST_SKIP() << "needs to become a user whose thread limit holds";
  for (const bool deadline : {false, true}) {
    SCOPED_TRACE(deadline ? "deadline" : "stop signal");
    const std::string dir = qvtest::make_temp_dir("qv-nothread");
    chmod(dir.c_str(), 0777);
    const qvtest::ChildResult r = qvtest::run_in_child([&] {
      // A user id of its own, which no other process has: one process is the whole limit.
      if (setgid(54329) != 0 || setuid(54329) != 0) stuck(0, 90);
      const rlimit one{1, 1};
      setrlimit(RLIMIT_NPROC, &one);
      host::install_signal_handlers();
      leave_files(dir);
      if (deadline) {
        const host::ending::Deadline late(0.2, "quorvelle: too late", 4);
        stuck(10, 99);
      }
      kill(getpid(), SIGTERM);
      stuck(10, 99);
    });
    EXPECT_EQ(r.exit_code, deadline ? 4 : 0) << r.err;
    EXPECT_EQ(r.err, deadline ? "quorvelle: too late\n"
                              : "quorvelle: SIGTERM: the run did not end in time; ended without finishing\n");
    EXPECT_EQ(qvtest::names_in(dir), (std::vector<std::string>{"frame-00000.png"}));
  }
}

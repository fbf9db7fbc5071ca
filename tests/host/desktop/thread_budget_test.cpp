// The rasteriser's threads are chosen in one place: a user's own LP_NUM_THREADS stays, PNG writing
// leaves the writers two fifths of the cores, a run without it leaves the driver's own choice.
#include "host/desktop/thread_budget.hpp"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "host/base/thread.hpp"
#include "support/support.hpp"

TEST(ThreadBudget, TheDriversThreadsAreTheUsersOrThreeFifthsOfTheCoresBesideThePngWriters) {
  const std::string share = std::to_string(host::rasteriser_threads_beside_writers());
  const struct {
    const char* user;  // LP_NUM_THREADS before, or null
    bool writing_png;
    const char* after;  // null: still unset
  } rows[] = {
      {nullptr, false, nullptr},
      {nullptr, true, share.c_str()},
      {"5", true, "5"},
      {"0", false, "0"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.user ? r.user : "unset") + (r.writing_png ? ", writing PNG" : ""));
    const qvtest::ChildResult c = qvtest::run_in_child([&] {
      if (r.user)
        setenv("LP_NUM_THREADS", r.user, 1);
      else
        unsetenv("LP_NUM_THREADS");
      host::choose_driver_threads(r.writing_png);
      const char* now = std::getenv("LP_NUM_THREADS");
      std::printf("%s", now ? now : "unset");
    });
    EXPECT_EQ(c.out, r.after ? r.after : "unset") << c.err;
  }
}

// Under a limit of 31 tasks for the user, the process and 30 threads: the probe asks for the
// driver's threads and the program's three others, all alive at once. 60 are refused though 30 at
// a time could be had (the probe holds them); 29 and three more do not fit; 26 do.
TEST(ThreadBudget, ThreadsThatCannotAllBeAliveAtOnceLeaveTheDriverNone) {
  if (geteuid() != 0) GTEST_SKIP() << "needs to become a user whose thread limit holds";
  const struct { const char *asked, *after; } rows[] = {{"60", "0"}, {"29", "0"}, {"26", "26"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string("LP_NUM_THREADS=") + r.asked);
    const qvtest::ChildResult c = qvtest::run_in_child([&] {
      const rlimit limit{31, 31};
      if (setgid(54332) != 0 || setuid(54332) != 0 || setrlimit(RLIMIT_NPROC, &limit) != 0) {
        std::printf("no user");
        return;
      }
      setenv("LP_NUM_THREADS", r.asked, 1);
      host::choose_driver_threads(false);
      std::printf("%s", std::getenv("LP_NUM_THREADS"));
    });
    EXPECT_EQ(c.out, r.after) << c.err;
  }
}

// The cores are those the process may run on: beside the PNG writers the rasteriser has three
// fifths of them, and at least two where there are two.
TEST(ThreadBudget, TheRasterisersShareFollowsTheCoresTheProcessMayUse) {
  const struct { int cores, threads; } rows[] = {{1, 1}, {2, 2}, {3, 2}, {4, 2}, {6, 3}, {10, 6}, {15, 9}};
  for (const auto& r : rows) {
    if (r.cores > host::available_cores()) continue;
    SCOPED_TRACE(std::to_string(r.cores) + " cores");
    const qvtest::ChildResult c = qvtest::run_in_child([&] {
      cpu_set_t set;
      if (sched_getaffinity(0, sizeof set, &set) != 0) return;
      cpu_set_t some;
      CPU_ZERO(&some);
      for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < r.cores; ++cpu)
        if (CPU_ISSET(cpu, &set)) {
          CPU_SET(cpu, &some);
          ++taken;
        }
      if (sched_setaffinity(0, sizeof some, &some) != 0) return;
      std::printf("%d %d", host::available_cores(), host::rasteriser_threads_beside_writers());
    });
    EXPECT_EQ(c.out, std::to_string(r.cores) + " " + std::to_string(r.threads)) << c.err;
  }
}

#include "host/base/exit_cleanup.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "host/base/safe_file.hpp"
#include "support/support.hpp"

// Once the sweep has begun nothing new may appear: a writer's next temporary file is refused, and
// what the sweep removed stays removed; a file that was renamed into place is kept.
TEST(ExitCleanup, AfterTheSweepNoTemporaryFileIsMade) {
  const std::string dir = qvtest::make_temp_dir("qv-sweep");
  const int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::string before, after;
  const host::UniqueFd kept = host::make_temp_file(dir_fd, ".frame-00000.png", &before);
  ASSERT_TRUE(kept);
  std::string placed;
  ASSERT_TRUE(host::make_temp_file(dir_fd, ".frame-00002.png", &placed));
  ASSERT_EQ(renameat(dir_fd, placed.c_str(), dir_fd, "frame-00002.png"), 0);
  host::forget_temp_file(dir_fd, placed);
  host::exit_cleanup::sweep();
  EXPECT_TRUE(qvtest::names_in(dir) == std::vector<std::string>{"frame-00002.png"});
  errno = 0;
  EXPECT_FALSE(host::make_temp_file(dir_fd, ".frame-00001.png", &after));
  EXPECT_EQ(errno, ECANCELED);
  EXPECT_TRUE(qvtest::names_in(dir) == std::vector<std::string>{"frame-00002.png"});
  host::exit_cleanup::reset_for_tests();
  close(dir_fd);
}

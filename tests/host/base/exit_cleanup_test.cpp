#include "host/base/exit_cleanup.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "host/base/safe_file.hpp"
#include "support/support.hpp"

// Once the sweep has begun nothing new may appear: a writer's next temporary file and its next
// stream write are refused, and what the sweep removed stays removed.
TEST(ExitCleanup, AfterTheSweepNoTemporaryFileIsMadeAndNoStreamWritten) {
  const std::string dir = qvtest::make_temp_dir("qv-sweep");
  const int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::string before, after;
  const host::UniqueFd kept = host::make_temp_file(dir_fd, ".frame-00000.png", &before);
  ASSERT_TRUE(kept);
  const int stream = openat(dir_fd, "run.y4m", O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  const int slot = host::exit_cleanup::add_stream(stream);
  host::exit_cleanup::sweep();
  EXPECT_TRUE(qvtest::names_in(dir) == std::vector<std::string>{"run.y4m"});
  errno = 0;
  EXPECT_FALSE(host::make_temp_file(dir_fd, ".frame-00001.png", &after));
  EXPECT_EQ(errno, ECANCELED);
  EXPECT_FALSE(host::exit_cleanup::begin_write(slot));
  EXPECT_TRUE(qvtest::names_in(dir) == std::vector<std::string>{"run.y4m"});
  host::exit_cleanup::reset_for_tests();
  close(stream);
  close(dir_fd);
}

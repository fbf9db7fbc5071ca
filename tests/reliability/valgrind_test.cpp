// The binary under valgrind's memcheck: a 10-frame headless run of each scene reads and writes
// only memory it owns and never decides on uninitialised bytes. Reports that belong to the
// system's libraries are suppressed in tests/valgrind.supp, each with its reason.
#include <gtest/gtest.h>

#include <string>

#include "support/support.hpp"

namespace qvtest {
namespace {

void run_under_memcheck(const std::vector<std::string>& args) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "valgrind cannot run a sanitizer build";
#endif
  if (run_command({"valgrind", "--version"}).exit_code != 0) GTEST_SKIP() << "valgrind is not installed";
  std::vector<std::string> argv{"valgrind", "--error-exitcode=99", "--quiet",
                                "--suppressions=" + std::string(QV_SOURCE_DIR) + "/tests/valgrind.supp", QV_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  // One rasteriser thread: the same code paths, without valgrind serialising a dozen threads.
  const auto r = run_command(argv, {{"LP_NUM_THREADS", "0"}}, 280.0);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err.find("=="), std::string::npos) << r.err;
}

TEST(Memcheck, TenWeekdayFramesAreClean) {
  run_under_memcheck({"--headless", "--frames", "10", "--date", "2024-01-03"});
}

TEST(Memcheck, TenWeekendFramesWrittenAsPngAreClean) {
  run_under_memcheck(
      {"--headless", "--frames", "10", "--date", "2024-01-06", "--output", make_temp_dir("qv-memcheck")});
}

}  // namespace
}  // namespace qvtest

// The host tests' entry: the gtest runner, or the test application when asked for it.
#include <gtest/gtest.h>

#include <cstring>

#include "test_app.hpp"

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--as-app") == 0) return qvtest::run_as_app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

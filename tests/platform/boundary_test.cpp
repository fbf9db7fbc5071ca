/*
 * Checks that callback_boundary turns an exception leaving a callback into one line on stderr and
 * exit status 2. Each callback runs in a child process, since the boundary ends the process it
 * fails in.
 */
#include "platform/shell/boundary.hpp"

#include <gtest/gtest.h>

#include <new>

#include "support/support.hpp"

using namespace qv;

TEST(FatalError, PrintsTheErrorAndExitsWithStatusTwo) {
  struct Case {
    std::function<void()> raise;
    std::string line;
  };
  // std::bad_alloc prints as Out_of_memory, and quotes and newlines in a message are escaped.
  const Case cases[] = {
      {[] { throw Failure("Initialization error: no OpenGL context"); },
       "Fatal error: exception Failure(\"Initialization error: no OpenGL context\")\n"},
      {[] { throw Invalid_argument("Raw.get"); }, "Fatal error: exception Invalid_argument(\"Raw.get\")\n"},
      {[] { throw Gl::GLerror("Unknown tag"); }, "Fatal error: exception Gl.GLerror(\"Unknown tag\")\n"},
      {[] { throw Out_of_memory(); }, "Fatal error: exception Out_of_memory\n"},
      {[] { throw std::bad_alloc(); }, "Fatal error: exception Out_of_memory\n"},
      {[] { throw Failure("say \"hi\"\n"); }, "Fatal error: exception Failure(\"say \\\"hi\\\"\\n\")\n"},
  };
  for (const auto& c : cases) {
    auto r = qvtest::run_in_child([&] { callback_boundary(c.raise); });
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, c.line);
    EXPECT_EQ(r.out, "");
  }
  // A callback that returns normally must neither print nor end the process with an error.
  auto ok = qvtest::run_in_child([] { callback_boundary([] {}); });
  EXPECT_EQ(ok.exit_code, 0);
  EXPECT_EQ(ok.err, "");
}

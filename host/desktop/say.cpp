/*
 * Every message here is one prefixed line on standard error; an exception that got out is sorted
 * by type into such a line.
 */
#include "host/desktop/say.hpp"

#include <cstdio>
#include <exception>
#include <new>
#include <system_error>

#include "host/base/memory_limit.hpp"

namespace host {

void say(const std::string& line) {
  std::fprintf(stderr, "quorvelle: %s\n", line.c_str());
  std::fflush(stderr);
}

int say_uncaught() {
  try {
    // Rethrown so that the handlers below can sort it by type; with no exception being handled
    // this would call std::terminate.
    throw;
  } catch (const std::bad_alloc&) {
    say(out_of_memory_text());
  } catch (const std::system_error& e) {
    if (e.code() == std::errc::resource_unavailable_try_again)
      say("cannot start a thread: " + e.code().message() + " (is ulimit -u too small?)");
    else
      say(std::string("terminating on an uncaught exception: ") + e.what());
  } catch (const std::exception& e) {
    say(std::string("terminating on an uncaught exception: ") + e.what());
  }
  return 70;
}

}  // namespace host

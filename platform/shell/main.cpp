// The process entry point: an autorelease pool, the logic side started, then the platform's
// application loop with the delegate that the main nib makes.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <new>
#include <system_error>

#include "host/base/memory_limit.hpp"
#include "host/desktop/launcher.hpp"
#include "host/desktop/signals.hpp"
#include "host/runtime/autorelease.hpp"
#include "host/uikit/UIApplication.hpp"
#include "platform/shell/start.hpp"

namespace {

// A closed standard descriptor would be taken by the next file opened (the video, the frame log,
// the X server's socket), and every message written into it: each is held by /dev/null instead,
// opened for reading only, so that a write to it still fails as one to a closed descriptor does.
void hold_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0) continue;
    const int null = open("/dev/null", O_RDONLY);
    if (null >= 0 && null != fd) {
      dup2(null, fd);
      close(null);
    }
  }
}

// What no step of the run caught ends in one line, not in std::terminate: a limit of threads or
// memory reached outside the run loop, for one.
int run_guarded(int argc, char** argv) {
  try {
    return host::UIApplicationMain(argc, argv, nullptr, nullptr);
  } catch (const std::system_error& e) {
    if (e.code() == std::errc::resource_unavailable_try_again)
      std::fprintf(stderr, "quorvelle: cannot start a thread: %s (is ulimit -u too small?)\n",
                   e.code().message().c_str());
    else
      std::fprintf(stderr, "quorvelle: %s\n", e.what());
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "quorvelle: %s\n", host::out_of_memory_text().c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quorvelle: terminating on an uncaught exception: %s\n", e.what());
  }
  return 70;
}

}  // namespace

int main(int argc, char** argv) {
  hold_standard_descriptors();
  // Before anything else: a SIGUSR1 or SIGTERM in the first milliseconds must not kill the process.
  host::install_signal_handlers();
  // The platform registers the shell's classes before main; here they are registered first thing.
  qv::shell::register_classes();
  host::id pool = host::alloc_init(host::NSAutoreleasePool_class());
  qv::shell::start_logic(argv);
  const int status = run_guarded(argc, argv);
  pool->release();
  // Through exit and its handlers: tracers (apitrace), coverage tools and preloaded profilers
  // write their data there, and the GL driver's own teardown runs after the run's objects are gone.
  return status;
}

// The process entry point: an autorelease pool, the logic side started, then the platform's
// application loop with the delegate that the main nib makes.
#include <fcntl.h>
#include <unistd.h>

#include <exception>

#include "host/desktop/launcher.hpp"
#include "host/desktop/say.hpp"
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
  } catch (const std::exception&) {
    return host::say_uncaught();
  }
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

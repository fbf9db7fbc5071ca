// The process entry point: an autorelease pool, the logic side started, then the platform's
// application loop with the delegate that the main nib makes.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "host/desktop/launcher.hpp"
#include "host/desktop/signals.hpp"
#include "host/runtime/autorelease.hpp"
#include "host/uikit/UIApplication.hpp"
#include "platform/shell/start.hpp"

namespace {

// The sanitizer builds check for leaks at exit, so they end through exit() and its handlers.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kLeaksCheckedAtExit = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
constexpr bool kLeaksCheckedAtExit = true;
#else
constexpr bool kLeaksCheckedAtExit = false;
#endif
#else
constexpr bool kLeaksCheckedAtExit = false;
#endif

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

}  // namespace

int main(int argc, char** argv) {
  hold_standard_descriptors();
  // Before anything else: a SIGUSR1 or SIGTERM in the first milliseconds must not kill the process.
  host::install_signal_handlers();
  // The platform registers the shell's classes before main; here they are registered first thing.
  qv::shell::register_classes();
  host::id pool = host::alloc_init(host::NSAutoreleasePool_class());
  qv::shell::start_logic(argv);
  const int status = host::UIApplicationMain(argc, argv, nullptr, nullptr);
  pool->release();
  // UIApplicationMain has written and closed every file of the run; what exit() would still do is
  // run the GL driver's and the compiler library's destructors, which page in over a MiB of their
  // code and data only to throw it away. Streams left open (the frame log) are flushed first.
  std::fflush(nullptr);
  if constexpr (!kLeaksCheckedAtExit) _exit(status);
  return status;
}

// The process entry point: an autorelease pool, the logic side started, then the platform's
// application loop with the delegate that the main nib makes.
#include "host/runtime/autorelease.hpp"
#include "host/uikit/UIApplication.hpp"
#include "platform/shell.hpp"

int main(int argc, char** argv) {
  // The platform registers the shell's classes before main; here they are registered first thing.
  qv::shell::register_classes();
  host::id pool = host::alloc_init(host::NSAutoreleasePool_class());
  qv::shell::start_logic(argv);
  const int status = host::UIApplicationMain(argc, argv, nullptr, nullptr);
  pool->release();
  return status;
}

// The desktop launcher behind UIApplicationMain: the host's options, then the run (run.hpp).
#include "host/desktop/launcher.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/desktop/frameworks.hpp"
#include "host/desktop/info.hpp"
#include "host/desktop/options.hpp"
#include "host/desktop/run.hpp"
#include "host/desktop/say.hpp"
#include "host/uikit/UIApplication.hpp"

namespace host {

namespace {

// Writes the text and closes standard output: a full disk or a closed pipe is a failure, not a
// text lost in silence.
int print_and_close(const std::string& text) {
  errno = 0;
  int err = 0;
  if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) err = errno ? errno : EIO;
  errno = 0;
  if (std::fclose(stdout) != 0 && err == 0) err = errno ? errno : EIO;
  if (err == 0) return 0;
  // A reader that stopped reading (--help | head) chose to: no line, as when SIGPIPE ends a program.
  if (err != EPIPE) say(std::string("cannot write to standard output: ") + std::strerror(err));
  return 1;
}

// The class that UIApplication::sharedApplication makes, when the caller names one.
bool set_principal_class(const char* principal) {
  if (!principal) return true;
  Class* cls = Class::named(principal);
  if (!cls || !cls->isSubclassOf(UIApplication_class())) {
    say(std::string("unknown application class ") + principal);
    return false;
  }
  UIApplication::set_principal_class(cls);
  return true;
}

}  // namespace

int UIApplicationMain(int argc, char** argv, const char* principalClassName, const char* delegateClassName) {
  register_frameworks();
  ParsedOptions p = parse_options(argc, argv);
  switch (p.action) {
    case ParsedOptions::Action::Help: return print_and_close(usage_text());
    case ParsedOptions::Action::Version: return print_and_close(version_text());
    case ParsedOptions::Action::Info: return print_and_close(info_text(p.options.headless));
    case ParsedOptions::Action::Error: say(p.message + " (see --help)"); return kExitUsage;
    case ParsedOptions::Action::Run: break;
  }
  if (!set_principal_class(principalClassName)) return 1;
  Run run(p.options, delegateClassName);
  return run.go();
}

}  // namespace host

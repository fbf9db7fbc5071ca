// UIApplicationMain: the desktop program behind the phone platform's entry point.
//
// UIApplicationMain(argc, argv, principal, delegate) reads the host's options (options.hpp),
// loads the main nib, sends applicationDidFinishLaunching: to the delegate, lays the view out
// (layoutSubviews) and runs the main run loop until the window closes (or Escape, q, Ctrl+Q),
// SIGINT or SIGTERM arrives (status 0) or the --frames count of presented frames is reached
// (status 0).
//
// Exit statuses: 0 done; 1 the nib, the output folder or the display failed (the window too, when
// another X client destroys it), or a headless run ran dry before its frame count; 64 a bad
// option; 70 an error no callback caught.
//
// Pieces usable from tests without UIApplicationMain:
//   host::parse_options(argc, argv)                         the option table
//   host::load_nib(path, nib, &error)                         nib.hpp
//   host::UIView::make(cls, frame), view->layout()            UIView.hpp
//   host::RunLoop::main().reset(Clock::Virtual); run_for(s)   run_loop.hpp
//   host::set_presenter(&memory_presenter)           presenter.hpp
//   app->didEnterBackground() ...                             the delegate callbacks below
#pragma once

namespace host {

int UIApplicationMain(int argc, char** argv, const char* principalClassName, const char* delegateClassName);

}  // namespace host

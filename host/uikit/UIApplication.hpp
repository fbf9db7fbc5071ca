// The application object, and UIApplicationMain (defined with the desktop launcher, launcher.cpp).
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
//   host::display::set_presenter(&memory_presenter)           presenter.hpp
//   app->didEnterBackground() ...                             the delegate callbacks below
#pragma once

#include <string_view>

#include "host/runtime/runtime.hpp"
#include "host/uikit/UIWindow.hpp"

namespace host {

class UIApplication : public Object {
public:
  explicit UIApplication(Class* cls) : Object(cls) {}
  // Gives back the delegate and the window it retained.
  ~UIApplication() override;

  // The one instance, made on the first call (of the principal class when UIApplicationMain was
  // given one).
  static UIApplication* sharedApplication();
  // The class sharedApplication makes its instance of, when set before the first call.
  static void set_principal_class(Class* cls) noexcept;

  long statusBarStyle() const noexcept { return status_bar_style_; }
  void setStatusBarStyle(long style) noexcept { status_bar_style_ = style; }

  id delegate() const noexcept { return delegate_; }
  // Retained for the life of the application.
  void setDelegate(id delegate);
  UIWindow* keyWindow() const noexcept { return window_; }
  void setKeyWindow(UIWindow* window);

  // The delegate callbacks, each sent with the application as its argument and only when the
  // delegate has the method. Background and foreground are sent once per change of state.
  void didFinishLaunching();
  void didEnterBackground();
  void willEnterForeground();
  void didReceiveMemoryWarning();
  bool in_background() const noexcept { return background_; }

  // The window's size in pixels changed: the window and its root view take the matching size in
  // points (pixels / scale), and the root view is laid out again.
  void window_resized(int pixel_width, int pixel_height, double scale);

private:
  void send(std::string_view selector);
  long status_bar_style_ = 0;
  id delegate_ = nullptr;
  UIWindow* window_ = nullptr;
  bool background_ = false;
};

Class* UIApplication_class();

int UIApplicationMain(int argc, char** argv, const char* principalClassName, const char* delegateClassName);

}  // namespace host

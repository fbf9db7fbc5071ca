// The application object: the shared application, its delegate, its key window, and the
// callbacks the desktop turns its events into.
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
  // Retained: the window that window_resized resizes.
  void setKeyWindow(UIWindow* window);

  // The delegate callbacks, each sent with the application as its argument and only when the
  // delegate has the method. Background and foreground are sent once per change of state.
  void didFinishLaunching();
  void didEnterBackground();
  void willEnterForeground();
  void didReceiveMemoryWarning();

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

}  // namespace host

// The one file of the application proxy that talks to the platform.
#include "platform/UiApplication_native.hpp"

#include "host/uikit/UIApplication.hpp"
#include "platform/native_objects.hpp"
#include "platform/native_values.hpp"

namespace qv {

std::shared_ptr<UiApplication::Proxy> UIApplication_sharedApplication() {
  // A nil application gives an empty pointer without using the factory.
  return native::wrap_as<UiApplication::Proxy>("UIApplication.wrap", host::UIApplication::sharedApplication());
}

std::int64_t UIApplication_statusBarStyle(RawRef application) {
  auto* app = native::receiver<host::UIApplication>(application, "statusBarStyle");
  // A null reference reads as 0, so a caller cannot tell it from a real style whose value is 0.
  return app ? Val_long(app->statusBarStyle()) : 0;
}

void UIApplication_setStatusBarStyle_(RawRef application, std::int64_t style) {
  // A null reference makes this a no-op, while an object of another class throws before anything
  // is sent.
  if (auto* app = native::receiver<host::UIApplication>(application, "setStatusBarStyle:"))
    app->setStatusBarStyle(Long_val(style));
}

}  // namespace qv

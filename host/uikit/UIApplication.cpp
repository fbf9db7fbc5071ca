/*
 * Keeps the one application object and turns host events into messages to its delegate. The life
 * cycle methods go through send, which skips a delegate that lacks the method, and background_
 * lets each change of state through once. window_resized turns pixels into points and hands them
 * to the key window, which lays out its root view. set_principal_class has an effect only before
 * the first sharedApplication, whose static is filled once.
 */
#include "host/uikit/UIApplication.hpp"

#include <cmath>

#include "host/runtime/encoding.hpp"

namespace host {

namespace {
Class* g_principal = nullptr;
}  // namespace

void UIApplication::set_principal_class(Class* cls) noexcept { g_principal = cls; }

UIApplication* UIApplication::sharedApplication() {
  static UIApplication* app = [] {
    // The cast below is unchecked, so a principal class must make instances of UIApplication or of
    // a C++ subclass.
    Class* cls = g_principal ? g_principal : UIApplication_class();
    return static_cast<UIApplication*>(alloc_init(cls));
  }();
  return app;
}

UIApplication::~UIApplication() {
  if (delegate_) delegate_->release();
  if (window_) window_->release();
}

void UIApplication::setDelegate(id delegate) {
  // Retain comes before release, so setting the delegate already held cannot drop its last
  // reference in between.
  if (delegate) delegate->retain();
  if (delegate_) delegate_->release();
  delegate_ = delegate;
}

void UIApplication::setKeyWindow(UIWindow* window) {
  if (window) window->retain();
  if (window_) window_->release();
  window_ = window;
}

void UIApplication::send(std::string_view selector) {
  SEL sel = sel_registerName(selector);
  if (respondsToSelector(delegate_, sel)) msgSend(delegate_, sel, this);
}

void UIApplication::didFinishLaunching() { send("applicationDidFinishLaunching:"); }

void UIApplication::didEnterBackground() {
  if (background_) return;
  // The state flips before the message goes out, so a second call made from the delegate's own
  // method is ignored.
  background_ = true;
  send("applicationDidEnterBackground:");
}

void UIApplication::willEnterForeground() {
  if (!background_) return;
  background_ = false;
  send("applicationWillEnterForeground:");
}

void UIApplication::didReceiveMemoryWarning() { send("applicationDidReceiveMemoryWarning:"); }

void UIApplication::window_resized(int pixel_width, int pixel_height, double scale) {
  if (!window_ || pixel_width <= 0 || pixel_height <= 0) return;
  // 640 by 960 pixels at scale 2 are 320 by 480 points.
  const double w = pixel_width / scale, h = pixel_height / scale;
  const cg::Rect& f = window_->frame();
  // A new scale (the window moved to an output of another scale) lays out anew at the same size.
  const bool rescaled = std::fabs(window_->contentScaleFactor() - scale) > 1e-9;
  // The window reports its size again after our own resize; only a real change lays out anew.
  if (!rescaled && std::fabs(double{f.size.width} - w) < 0.01 && std::fabs(double{f.size.height} - h) < 0.01) return;
  if (rescaled) {
    window_->setContentScaleFactor(scale);
    // The root view keeps its own scale. Both are set before resize, so the layoutSubviews it
    // sends already sees the new one.
    if (UIView* root = window_->rootView()) root->setContentScaleFactor(scale);
  }
  window_->resize(w, h);
}

Class* UIApplication_class() {
  static Class* cls = [] {
    Class* c =
        Class::define("UIApplication", NSObject_class(), [](Class* k) -> Object* { return new UIApplication(k); });
    c->addClassMethod(
        sel_registerName("sharedApplication"), [](id, SEL, id) -> id { return UIApplication::sharedApplication(); },
        type_encoding<id(id, SEL)>());
    c->addMethod(
        sel_registerName("delegate"), [](id self, SEL, id) { return static_cast<UIApplication*>(self)->delegate(); },
        type_encoding<id(id, SEL)>());
    c->addMethod(
        sel_registerName("setDelegate:"),
        [](id self, SEL, id d) -> id {
          static_cast<UIApplication*>(self)->setDelegate(d);
          return nullptr;
        },
        type_encoding<void(id, SEL, id)>());
    return c;
  }();
  return cls;
}

}  // namespace host

/*
 * Keeps a root view at the window's bounds: setRootView fits a new one, and resize changes the
 * window's frame first because bounds() is read from it.
 */
#include "host/uikit/UIWindow.hpp"

namespace host {

UIWindow::~UIWindow() {
  if (root_) root_->release();
}

void UIWindow::setRootView(UIView* view) {
  if (view) view->retain();
  if (root_) root_->release();
  root_ = view;
  if (root_) root_->setFrame(bounds());
}

void UIWindow::resize(double width, double height) {
  setFrame({frame().origin, {float(width), float(height)}});
  if (!root_) return;
  root_->setFrame(bounds());
  root_->layout();
}

Class* UIWindow_class() {
  static Class* cls = Class::define("UIWindow", UIView_class(), [](Class* k) -> Object* { return new UIWindow(k); });
  return cls;
}

}  // namespace host

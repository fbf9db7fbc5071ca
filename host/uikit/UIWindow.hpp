// The window: one root view that fills it.
#pragma once

#include "host/runtime/runtime.hpp"
#include "host/uikit/UIView.hpp"

namespace host {

class UIWindow : public UIView {
public:
  explicit UIWindow(Class* cls) : UIView(cls) {}
  ~UIWindow() override;

  UIView* rootView() const noexcept { return root_; }
  // Retains the view and gives it the window's bounds.
  void setRootView(UIView* view);
  // A new size in points: the window's and the root view's frames follow, then the root view is
  // laid out again.
  void resize(double width, double height);

private:
  UIView* root_ = nullptr;
};

Class* UIWindow_class();

}  // namespace host

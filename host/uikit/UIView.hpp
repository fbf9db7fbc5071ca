// Views. A view's layer is made on first use from its class's layerClass (a class
// method, so a subclass that answers CAEAGLLayer gets a GL drawable); the layer's bounds follow
// the view's and its contents scale is the view's contentScaleFactor.
//
// From a test, without UIApplicationMain:
//   host::UIView* v = host::UIView::make(host::Class::named("MyGLView"), {{0, 0}, {320, 480}});
//   v->setContentScaleFactor(2);
//   v->layout();              // sends layoutSubviews, so the class's own method runs
#pragma once

#include "host/cg/geometry.hpp"
#include "host/quartz/CALayer.hpp"
#include "host/runtime/runtime.hpp"

namespace host {

class UIView : public Object {
public:
  explicit UIView(Class* cls) : Object(cls) {}
  ~UIView() override;

  // alloc + init of cls (a UIView class), then setFrame; null when cls is not a view class or
  // its init yields nil.
  static UIView* make(Class* cls, const cg::Rect& frame);

  const cg::Rect& frame() const noexcept { return frame_; }
  void setFrame(const cg::Rect& frame);
  cg::Rect bounds() const noexcept { return {{0, 0}, frame_.size}; }
  double contentScaleFactor() const noexcept { return scale_; }
  void setContentScaleFactor(double s);

  CALayer* layer();
  void setNeedsDisplay();
  bool needsDisplay() const noexcept { return needs_display_; }
  // Sends layoutSubviews to the view.
  void layout();

private:
  cg::Rect frame_;
  double scale_ = 1.0;
  CALayer* layer_ = nullptr;
  bool needs_display_ = false;
};

Class* UIView_class();

}  // namespace host

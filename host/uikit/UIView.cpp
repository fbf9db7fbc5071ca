/*
 * Keeps a view's frame and scale and mirrors them to a layer that is made only when first asked
 * for. Until then setFrame and setContentScaleFactor just store their values, and layer() copies
 * both over on creation. UIView_class registers the default layerClass and an empty
 * layoutSubviews, which a subclass can replace.
 */
#include "host/uikit/UIView.hpp"

#include "host/runtime/encoding.hpp"

namespace host {

UIView::~UIView() {
  if (layer_) layer_->release();
}

UIView* UIView::make(Class* cls, const cg::Rect& frame) {
  if (!cls || !cls->isSubclassOf(UIView_class())) return nullptr;
  auto* v = dynamic_cast<UIView*>(alloc_init(cls));
  if (v) v->setFrame(frame);
  return v;
}

void UIView::setFrame(const cg::Rect& frame) {
  frame_ = frame;
  if (layer_) layer_->setBounds(bounds());
}

void UIView::setContentScaleFactor(double s) {
  scale_ = s;
  if (layer_) layer_->setContentsScale(s);
}

CALayer* UIView::layer() {
  if (layer_) return layer_;
  static SEL layerClass = sel_registerName("layerClass");
  // Sent to the class object, as layerClass is a class method. An answer that is no layer class
  // falls back to CALayer.
  auto* cls = dynamic_cast<Class*>(msgSend(getClass(), layerClass));
  if (!cls || !cls->isSubclassOf(CALayer_class())) cls = CALayer_class();
  layer_ = dynamic_cast<CALayer*>(alloc_init(cls));
  // The chosen class's init may yield nil or something other than a CALayer; a plain layer is then
  // used.
  if (!layer_) layer_ = static_cast<CALayer*>(alloc_init(CALayer_class()));
  layer_->setBounds(bounds());
  layer_->setContentsScale(scale_);
  return layer_;
}

void UIView::setNeedsDisplay() {
  needs_display_ = true;
  // Goes through layer(), so this call makes the layer when there is none yet.
  layer()->setNeedsDisplay();
}

void UIView::layout() {
  static SEL layoutSubviews = sel_registerName("layoutSubviews");
  msgSend(this, layoutSubviews);
}

Class* UIView_class() {
  static Class* cls = [] {
    Class* c = Class::define("UIView", NSObject_class(), [](Class* k) -> Object* { return new UIView(k); });
    const std::string void0 = type_encoding<void(id, SEL)>();
    c->addClassMethod(
        sel_registerName("layerClass"), [](id, SEL, id) -> id { return CALayer_class(); },
        type_encoding<Class*(id, SEL)>());
    c->addMethod(
        sel_registerName("layoutSubviews"), [](id, SEL, id) -> id { return nullptr; }, void0);
    c->addMethod(
        sel_registerName("setNeedsDisplay"),
        [](id self, SEL, id) -> id {
          static_cast<UIView*>(self)->setNeedsDisplay();
          return nullptr;
        },
        void0);
    c->addMethod(
        sel_registerName("layer"), [](id self, SEL, id) -> id { return static_cast<UIView*>(self)->layer(); },
        type_encoding<id(id, SEL)>());
    return c;
  }();
  return cls;
}

}  // namespace host

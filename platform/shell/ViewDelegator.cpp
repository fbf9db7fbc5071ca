/*
 * Defines two runtime view classes on top of UIView. A ViewDelegator stores a delegate pointer,
 * and when the platform asks it for layout it sends viewLayoutSubviews: to that delegate, passing
 * itself. ViewDelegatorGL inherits all of this and changes only the class of its layer. The
 * delegate has to be set before the first layout, or that layout reaches no one.
 */
#include "platform/shell/ViewDelegator.hpp"

#include "host/quartz/CAEAGLLayer.hpp"
#include "platform/shell/method_table.hpp"
#include "platform/shell/trace.hpp"

namespace qv::shell {

void ViewDelegator::layoutSubviews() {
  // The base class's layoutSubviews is not called: the delegate lays the view out.
  static host::SEL viewLayoutSubviews = host::sel_registerName("viewLayoutSubviews:");
  // The check keeps the method optional for a delegate, as the ViewDelegate protocol has it;
  // sending it unchecked could raise an unrecognized-selector error.
  if (host::respondsToSelector(delegate_, viewLayoutSubviews)) host::msgSend(delegate_, viewLayoutSubviews, this);
}

host::Class* ViewDelegator_class() {
  static host::Class* cls = [] {
    host::Class* c = host::Class::define("ViewDelegator", host::UIView_class(),
                                         [](host::Class* k) -> host::Object* { return new ViewDelegator(k); });
    c->addMethod(
        host::sel_registerName("delegate"),
        [](host::id self, host::SEL, host::id) { return static_cast<ViewDelegator*>(self)->delegate(); },
        types_of("ViewDelegator", "delegate"));
    c->addMethod(
        host::sel_registerName("setDelegate:"),
        [](host::id self, host::SEL, host::id delegate) -> host::id {
          static_cast<ViewDelegator*>(self)->setDelegate(delegate);
          trace(std::string("setDelegate: ") + host::object_getClassName(delegate));
          return nullptr;
        },
        types_of("ViewDelegator", "setDelegate:"));
    c->addMethod(
        host::sel_registerName("layoutSubviews"),
        [](host::id self, host::SEL, host::id) -> host::id {
          static_cast<ViewDelegator*>(self)->layoutSubviews();
          return nullptr;
        },
        types_of("ViewDelegator", "layoutSubviews"));
    return c;
  }();
  return cls;
}

host::Class* ViewDelegatorGL_class() {
  static host::Class* cls = [] {
    host::Class* c = host::Class::define("ViewDelegatorGL", ViewDelegator_class());
    // A class method, since UIKit asks the class for its layer type while creating a view's layer.
    c->addClassMethod(
        host::sel_registerName("layerClass"),
        [](host::id, host::SEL, host::id) -> host::id { return host::CAEAGLLayer_class(); },
        types_of("ViewDelegatorGL", "layerClass"));
    return c;
  }();
  return cls;
}

}  // namespace qv::shell

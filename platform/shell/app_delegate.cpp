/*
 * Turns messages sent to the application delegate into calls on the controller it holds. A table
 * pairs each forwarded callback with the factory for its argument, and forward builds a method
 * that finds or makes the argument's proxy, calls the controller by the converted name and traces
 * the outcome. delegator and setDelegator: have their own functions, which convert the view on its
 * way out and in. With no controller attached the calls do nothing, and delegator answers nil.
 */
#include "platform/shell/app_delegate.hpp"

#include <any>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "controller/Quorctlr.hpp"
#include "platform/UiView.hpp"
#include "platform/shell/WrapCore.hpp"
#include "platform/shell/boundary.hpp"
#include "platform/shell/method_table.hpp"
#include "platform/shell/trace.hpp"

namespace qv::shell {

using host::id;
using host::SEL;

namespace {

// Null when nothing is attached or when the attached object is not a Quorctlr.
std::shared_ptr<Quorctlr> controller_of(id self) {
  return std::dynamic_pointer_cast<Quorctlr>(static_cast<WrapCore*>(self)->logic());
}

std::string size_text(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

// What the trace says after a callback: the controller's state that the callback changed.
std::string trace_details(std::string_view selector, const Quorctlr& c) {
  if (selector == "viewLayoutSubviews:")
    return " backing " + size_text(c.backing_width, c.backing_height) + " ticks " + std::to_string(c.ticks);
  if (selector == "drawView:") return " ticks " + std::to_string(c.ticks);
  if (selector == "applicationDidEnterBackground:" || selector == "applicationWillEnterForeground:")
    return std::string(" active ") + (c.active ? "true" : "false") + " ticks " + std::to_string(c.ticks);
  return {};
}

// selector "foo:" -> controller method "foo'".
std::string method_of(std::string_view selector) {
  std::string m(selector);
  for (char& ch : m)
    if (ch == ':') ch = '\'';
  return m;
}

// A forwarding method: the argument as its registered proxy, else a new one from the factory.
host::IMP forward(std::string_view selector, std::string_view factory) {
  // The views selector and factory must point at text that outlives the registered method, as the
  // string literals in the table below do.
  return [selector, factory, method = method_of(selector)](id self, SEL, id arg) -> id {
    callback_boundary([&] {
      std::shared_ptr<Quorctlr> c = controller_of(self);
      if (!c) return;  // a detached delegate has nothing to forward to
      // Reusing the recorded proxy avoids making a second one for the same object.
      std::shared_ptr<Wrapper> proxy = find_core_wrapper(arg);
      if (!proxy) proxy = wrapNative(factory, arg);
      c->call_callback(method, proxy);
      // Built after the call, so the numbers are those the callback left.
      if (tracing()) trace(std::string(selector) + trace_details(selector, *c));
    });
    return nullptr;
  };
}

id quorctlr_delegator(id self) {
  id view = nullptr;
  callback_boundary([&] {
    std::shared_ptr<Quorctlr> c = controller_of(self);
    if (!c) return;
    std::any result = c->call("delegator");
    // Asking any_cast for a pointer gives null on a type mismatch instead of an exception; view
    // then stays nil, as it does for an empty proxy.
    if (const auto* p = std::any_cast<std::shared_ptr<UiView::Proxy>>(&result); p && *p) view = unwrapNative(**p);
  });
  return view;
}

void quorctlr_setDelegator(id self, id view) {
  callback_boundary([&] {
    std::shared_ptr<Quorctlr> c = controller_of(self);
    if (!c) return;
    // nil stays "no view", so that launching names the missing connection instead of using nothing.
    std::shared_ptr<UiView::Proxy> proxy;
    if (view) proxy = std::dynamic_pointer_cast<UiView::Proxy>(wrapNative("UIView.wrap", view));
    // For nil the argument is still passed, as an empty UiView::Proxy pointer, so the controller
    // is told of it.
    const std::any args[] = {proxy};
    c->call("setDelegator'", args);
    trace(std::string("setDelegator: ") + host::object_getClassName(view));
  });
}

}  // namespace

host::Class* Quorctlr_class() {
  static host::Class* cls = [] {
    host::Class* c = host::Class::define("Quorctlr", WrapCore_class());
    c->addMethod(
        host::sel_registerName("delegator"), [](id self, SEL, id) { return quorctlr_delegator(self); },
        types_of("Quorctlr", "delegator"));
    c->addMethod(
        host::sel_registerName("setDelegator:"),
        [](id self, SEL, id view) -> id {
          quorctlr_setDelegator(self, view);
          return nullptr;
        },
        types_of("Quorctlr", "setDelegator:"));
    const std::pair<std::string_view, std::string_view> forwards[] = {
        {"applicationDidFinishLaunching:", "UIApplication.wrap"},
        {"applicationDidEnterBackground:", "UIApplication.wrap"},
        {"applicationWillEnterForeground:", "UIApplication.wrap"},
        {"applicationDidReceiveMemoryWarning:", "UIApplication.wrap"},
        {"viewLayoutSubviews:", "UIView.wrap"},
        {"drawView:", "NSTimer.wrap"},
    };
    // Each selector here also needs an entry in the method table, where types_of looks up its
    // encoding; drawView: is paired with the timer factory because its argument is a timer.
    for (const auto& [selector, factory] : forwards)
      c->addMethod(host::sel_registerName(selector), forward(selector, factory), types_of("Quorctlr", selector));
    return c;
  }();
  return cls;
}

}  // namespace qv::shell

/*
 * Connects the platform's object runtime to the C++ logic. register_classes defines the runtime
 * classes and start_logic runs the init of the logic units. When a WrapCore or Quorctlr object is
 * then initialised, a factory found by class name makes its logic object, which is kept in
 * contents as an owning handle. Later callbacks on Quorctlr get the controller back from that
 * handle, turn the argument into a proxy and call the controller by method name. start_logic has
 * to come before the first such init, or the factory lookup fails.
 */
#include "platform/shell.hpp"

#include <any>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "controller/Quorctlr.hpp"
#include "graphics/errors.hpp"
#include "host/runtime/encoding.hpp"
#include "platform/CaLayer.hpp"
#include "platform/EAGLContext.hpp"
#include "platform/NsTimer.hpp"
#include "platform/UiApplication.hpp"
#include "platform/UiView.hpp"
#include "platform/ViewDelegator.hpp"
#include "scene/Icosamodel.hpp"
#include "scene/Teapotmodel.hpp"

namespace qv::shell {

using host::id;
using host::SEL;

// ---- method table ----

namespace {

template <class Sig>
std::string enc(std::size_t pointer_size) {
  return host::type_encoding<Sig>(pointer_size);
}

using Obj0 = id(id, SEL);
using Void0 = void(id, SEL);
using Void1 = void(id, SEL, id);
using Class0 = host::Class*(id, SEL);
using Long0 = long(id, SEL);
using VoidLong = void(id, SEL, long);

constexpr MethodKind I = MethodKind::Instance;

// The ViewDelegate entry has to stay last, because kViewDelegate takes the table's final element
// as its optional methods. A method registered below without an entry here would get an empty
// encoding.
const MethodEntry kMethods[] = {
    {"ViewDelegator", "delegate", I, enc<Obj0>},
    {"ViewDelegator", "setDelegate:", I, enc<Void1>},
    {"ViewDelegator", "layoutSubviews", I, enc<Void0>},
    {"ViewDelegatorGL", "layerClass", MethodKind::ClassMethod, enc<Class0>},
    {"WrapCore", "contents", I, enc<Long0>},
    {"WrapCore", "setContents:", I, enc<VoidLong>},
    {"WrapCore", "init", I, enc<Obj0>},
    {"WrapCore", "dealloc", I, enc<Void0>},
    {"Quorctlr", "delegator", I, enc<Obj0>},
    {"Quorctlr", "setDelegator:", I, enc<Void1>},
    {"Quorctlr", "applicationDidFinishLaunching:", I, enc<Void1>},
    {"Quorctlr", "applicationDidEnterBackground:", I, enc<Void1>},
    {"Quorctlr", "applicationWillEnterForeground:", I, enc<Void1>},
    {"Quorctlr", "applicationDidReceiveMemoryWarning:", I, enc<Void1>},
    {"Quorctlr", "viewLayoutSubviews:", I, enc<Void1>},
    {"Quorctlr", "drawView:", I, enc<Void1>},
    {"ViewDelegate", "viewLayoutSubviews:", MethodKind::OptionalInstance, enc<Void1>},
};

const Protocol kViewDelegate{"ViewDelegate", std::span<const MethodEntry>(kMethods).last(1)};

// Quorctlr's protocols; the application-delegate protocol is the platform's own.
const std::set<std::string_view>& quorctlr_protocols() {
  static const std::set<std::string_view> p = {"UIApplicationDelegate", "ViewDelegate"};
  return p;
}

}  // namespace

std::span<const MethodEntry> method_table() { return kMethods; }

// Scans for the first entry that matches both names; the owner is needed because
// viewLayoutSubviews: is listed for Quorctlr and for ViewDelegate. No match gives an empty string,
// not an error.
std::string types_of(std::string_view owner, std::string_view selector) {
  for (const MethodEntry& m : kMethods)
    if (m.owner == owner && m.selector == selector) return m.types(sizeof(void*));
  return {};
}

const Protocol* protocol_named(std::string_view name) { return name == kViewDelegate.name ? &kViewDelegate : nullptr; }

bool adopts(const host::Class* cls, std::string_view protocol) {
  for (const host::Class* c = cls; c; c = c->superclass())
    if (c == Quorctlr_class() && quorctlr_protocols().count(protocol)) return true;
  return false;
}

// ---- trace ----

bool tracing() noexcept {
  // The environment is read once, on the first call, so a later change of QV_TRACE has no effect.
  static const bool on = [] {
    const char* v = std::getenv("QV_TRACE");
    return v && *v;
  }();
  return on;
}

void trace(const std::string& line) {
  if (!tracing()) return;
  std::fprintf(stderr, "quorvelle: trace: %s\n", line.c_str());
  std::fflush(stderr);
}

// ---- WrapCore ----

std::intptr_t make_handle(std::shared_ptr<Wrappee> logic) {
  if (!logic) return 0;
  // The handle is the address of a heap-allocated shared_ptr, not of the logic object, so it holds
  // one strong reference until that shared_ptr is deleted.
  return reinterpret_cast<std::intptr_t>(new std::shared_ptr<Wrappee>(std::move(logic)));
}

namespace {
std::shared_ptr<Wrappee>* root_of(std::intptr_t handle) noexcept {
  return reinterpret_cast<std::shared_ptr<Wrappee>*>(handle);
}
}  // namespace

WrapCore::~WrapCore() { delete root_of(contents_); }

void WrapCore::setContents(std::intptr_t handle) {
  // Without this check, setting the handle already held would delete its shared_ptr and then keep
  // the dangling address.
  if (handle == contents_) return;
  delete root_of(contents_);
  contents_ = handle;
}

// Returns a copy of the shared_ptr, so the logic object stays alive for the caller even if
// contents is replaced meanwhile.
std::shared_ptr<Wrappee> WrapCore::logic() const { return contents_ ? *root_of(contents_) : nullptr; }

namespace {

// The class name, ".wrapped" and the terminating zero must fit in this many bytes.
constexpr std::size_t kFactoryNameBytes = 128;

// The factory is chosen by the object's runtime class name, so one init serves WrapCore and its
// subclasses: a Quorctlr object asks for "Quorctlr.wrapped".
id wrapcore_init(id self) {
  static SEL init = host::sel_registerName("init");
  // WrapCore is named here rather than the object's own class: a Quorctlr object inherits this
  // init, and a super call from its own class would arrive here again without end.
  self = host::msgSendSuper(self, WrapCore_class(), init);
  if (!self) return nullptr;
  const std::string class_name = host::object_getClassName(self);
  // ".wrapped" takes 8 bytes and the zero 1, so a class name of 119 bytes passes (119 + 8 + 1 =
  // 128) and one of 120 is refused.
  if (class_name.size() + std::strlen(".wrapped") + 1 > kFactoryNameBytes) {
    std::printf("[WrapCore init]: class name too long: %s\n", class_name.c_str());
    std::fflush(stdout);
    self->release();  // a failed init gives its object back, as the platform's do
    return nullptr;
  }
  const std::string factory_name = class_name + ".wrapped";
  const auto* factory = Named::find_as<WrappeeFactory>(factory_name);
  if (!factory) {
    std::printf("[WrapCore init]: lookup failure for %s\n", factory_name.c_str());
    std::fflush(stdout);
    self->release();
    return nullptr;
  }
  auto* core = static_cast<WrapCore*>(self);
  // The factory gets a raw reference to this object; a null result is stored as 0, and init still
  // returns the object.
  callback_boundary([&] { core->setContents(make_handle((*factory)(wrapRawNative(self)))); });
  trace("init " + class_name);
  return self;
}

}  // namespace

host::Class* WrapCore_class() {
  static host::Class* cls = [] {
    host::Class* c = host::Class::define("WrapCore", host::NSObject_class(),
                                         [](host::Class* k) -> host::Object* { return new WrapCore(k); });
    // The runtime passes one pointer-sized word: contents travels in it as an integer.
    c->addMethod(
        host::sel_registerName("contents"),
        [](id self, SEL, id) -> id { return reinterpret_cast<id>(static_cast<WrapCore*>(self)->contents()); },
        types_of("WrapCore", "contents"));
    c->addMethod(
        host::sel_registerName("setContents:"),
        [](id self, SEL, id value) -> id {
          static_cast<WrapCore*>(self)->setContents(reinterpret_cast<std::intptr_t>(value));
          return nullptr;
        },
        types_of("WrapCore", "setContents:"));
    c->addMethod(
        host::sel_registerName("init"), [](id self, SEL, id) { return wrapcore_init(self); },
        types_of("WrapCore", "init"));
    c->addMethod(
        host::sel_registerName("dealloc"),
        [](id self, SEL, id) -> id {
          static SEL dealloc = host::sel_registerName("dealloc");
          // Gives up the logic object before the superclass dealloc, after which self must not be
          // touched; the destructor then finds 0 and deletes nothing twice.
          static_cast<WrapCore*>(self)->setContents(0);
          return host::msgSendSuper(self, WrapCore_class(), dealloc);
        },
        types_of("WrapCore", "dealloc"));
    return c;
  }();
  return cls;
}

// ---- the application delegate ----

namespace {

std::shared_ptr<Quorctlr> controller_of(id self) {
  return std::dynamic_pointer_cast<Quorctlr>(static_cast<WrapCore*>(self)->logic());
}

std::string size_text(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

// What the trace says after a callback: the controller's state that the callback changed.
std::string trace_details(std::string_view selector, const Quorctlr& c) {
  // The leading space joins this to the selector: a 320 by 480 backing at tick 0 gives
  // "viewLayoutSubviews: backing 320x480 ticks 0".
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
  // selector and factory are kept as views, so their text must outlive the registered method; the
  // string literals in Quorctlr_class do. method is an owned string, converted once here and not
  // on each callback.
  return [selector, factory, method = method_of(selector)](id self, SEL, id arg) -> id {
    callback_boundary([&] {
      std::shared_ptr<Quorctlr> c = controller_of(self);
      if (!c) return;  // a detached delegate has nothing to forward to
      std::shared_ptr<Wrapper> proxy = find_core_wrapper(arg);
      if (!proxy) proxy = wrapNative(factory, arg);
      const std::any args[] = {proxy};
      c->call(method, args);
      // Read after the call, so the line shows the state the callback left; the check first avoids
      // building the text when tracing is off.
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
    // The pointer form of any_cast gives null instead of throwing when the result has another
    // type, so that case and an empty proxy both leave view nil.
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
    // The any holds a shared_ptr to UiView::Proxy here, unlike the Wrapper pointer that forward
    // passes, and for nil it is present but empty.
    const std::any args[] = {proxy};
    c->call("setDelegator'", args);
    trace(std::string("setDelegator: ") + host::object_getClassName(view));
  });
}

}  // namespace

host::Class* Quorctlr_class() {
  static host::Class* cls = [] {
    // Asking for WrapCore_class() defines the superclass first, whatever the order of calls.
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
    for (const auto& [selector, factory] : forwards)
      c->addMethod(host::sel_registerName(selector), forward(selector, factory), types_of("Quorctlr", selector));
    return c;
  }();
  return cls;
}

void register_classes() {
  ViewDelegator_class();
  ViewDelegatorGL_class();
  WrapCore_class();
  Quorctlr_class();
}

// ---- the logic side ----

void start_logic(char**) {
  static bool started = false;
  if (started) return;
  // Set before the units run, so a nested call returns at once and a failed start is not tried
  // again.
  started = true;
  callback_boundary([] {
    WrappeeUnit::init();
    Quorctlr::init();
    UiApplication::init();
    UiView::init();
    CaLayer::init();
    NsTimer::init();
    EAGLContext::init();
    Icosamodel::init();
    Teapotmodel::init();
  });
}

}  // namespace qv::shell

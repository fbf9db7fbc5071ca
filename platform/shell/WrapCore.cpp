/*
 * Ties the life of a logic object to that of a platform object. init looks up a factory by the
 * object's class name, and what it makes is kept in contents as an integer handle that owns a
 * reference; logic() reads it back, and dealloc or the destructor gives it up. The factory must be
 * published before init runs, or init fails with nil.
 */
#include "platform/shell/WrapCore.hpp"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/shell/boundary.hpp"
#include "platform/shell/method_table.hpp"
#include "platform/shell/trace.hpp"

namespace qv::shell {

using host::id;
using host::SEL;

std::intptr_t make_handle(std::shared_ptr<Wrappee> logic) {
  if (!logic) return 0;
  // Boxes the shared_ptr on the heap, so that one strong reference can travel as a pointer-sized
  // integer.
  return reinterpret_cast<std::intptr_t>(new std::shared_ptr<Wrappee>(std::move(logic)));
}

namespace {
std::shared_ptr<Wrappee>* root_of(std::intptr_t handle) noexcept {
  return reinterpret_cast<std::shared_ptr<Wrappee>*>(handle);
}
}  // namespace

WrapCore::~WrapCore() { delete root_of(contents_); }

void WrapCore::setContents(std::intptr_t handle) {
  // Deleting first and then storing the same handle would leave contents_ dangling, hence the
  // early return.
  if (handle == contents_) return;
  delete root_of(contents_);
  contents_ = handle;
}

std::shared_ptr<Wrappee> WrapCore::logic() const { return contents_ ? *root_of(contents_) : nullptr; }

namespace {

// The class name, ".wrapped" and the terminating zero must fit in this many bytes.
constexpr std::size_t kFactoryNameBytes = 128;

id wrapcore_init(id self) {
  static SEL init = host::sel_registerName("init");
  // Super is taken from WrapCore, not from the object's own class, or an inherited init would find
  // itself again endlessly.
  self = host::msgSendSuper(self, WrapCore_class(), init);
  if (!self) return nullptr;
  const std::string class_name = host::object_getClassName(self);
  // The longest name that passes has 119 bytes: 119 + 8 + 1 = 128.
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
  // If the factory returns null, the handle is 0 and the object is still returned.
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
          // The handle goes before the superclass dealloc, since self may be gone after it; the
          // destructor then has only 0 to delete.
          static_cast<WrapCore*>(self)->setContents(0);
          return host::msgSendSuper(self, WrapCore_class(), dealloc);
        },
        types_of("WrapCore", "dealloc"));
    return c;
  }();
  return cls;
}

}  // namespace qv::shell

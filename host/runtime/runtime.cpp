/*
 * Turns a message into a call: a selector name becomes one shared pointer, and classes file their
 * methods under that pointer. A send picks the class or instance methods of the receiver, climbs
 * the base classes until one has the selector, then calls what it found or throws. Object lifetime
 * takes the same path, since the last release sends dealloc as a message and the root class
 * supplies the method that deletes the object.
 */
#include "host/runtime/runtime.hpp"

#include <cstdio>
#include <memory>
#include <string>

#include "host/runtime/autorelease.hpp"
#include "host/runtime/encoding.hpp"

namespace host {

namespace {

// Leaked on purpose: classes and selectors live until the process ends, past static destructors.
std::map<std::string, Class*, std::less<>>& class_table() {
  static auto* table = new std::map<std::string, Class*, std::less<>>();
  return *table;
}

std::map<std::string, Selector*, std::less<>>& selector_table() {
  static auto* table = new std::map<std::string, Selector*, std::less<>>();
  return *table;
}

[[noreturn]] void unrecognized(id receiver, SEL sel, bool to_class) {
  std::string text = std::string(to_class ? "+[" : "-[") + receiver->className() + " " + sel_getName(sel) +
                     "]: unrecognized selector sent to " + (to_class ? "class" : "instance");
  throw UnrecognizedSelector(text);
}

// A class object is told apart by its C++ type, because its own class pointer is null. It is
// searched for class methods only, so the root's instance methods such as retain are not found on
// it. A null start means the receiver's own class.
const Method* lookup(id receiver, SEL sel, const Class* start, bool* to_class) {
  auto* cls = dynamic_cast<Class*>(receiver);
  *to_class = cls != nullptr;
  if (cls) return (start ? start : cls)->classMethod(sel);
  const Class* c = start ? start : receiver->getClass();
  return c ? c->instanceMethod(sel) : nullptr;
}

}  // namespace

// ---- objects ----

Object::Object(Class* cls) : isa_(cls), class_name_(cls ? cls->name() : std::string()) {}

// The class pointer is declared before the name and so is initialised first: the lookup reads the
// name before it is moved from.
Object::Object(std::string class_name) : isa_(Class::named(class_name)), class_name_(std::move(class_name)) {}

void Object::release() {
  if (--retain_count_ != 0) return;
  static SEL dealloc = sel_registerName("dealloc");
  // Sent as a message so that a subclass's dealloc runs first; that method has to pass dealloc on
  // to its base class, or the object is never deleted. An object without a class, or whose classes
  // have no dealloc, is deleted directly.
  if (isa_ && isa_->instancesRespondToSelector(dealloc))
    msgSend(this, dealloc);
  else
    delete this;
}

// ---- selectors ----

SEL sel_registerName(std::string_view name) {
  auto& t = selector_table();
  auto it = t.find(name);
  if (it != t.end()) return it->second;
  auto* s = new Selector{std::string(name)};
  // Method maps compare selectors by address, so a name must never get a second Selector.
  t.emplace(s->name, s);
  return s;
}

const char* sel_getName(SEL sel) noexcept { return sel ? sel->name.c_str() : "<null selector>"; }

// ---- classes ----

Class::Class(std::string name, Class* superclass, Allocator allocator)
    : Object(NoClass{}, std::move(name)), superclass_(superclass), allocator_(std::move(allocator)) {}

Class* Class::define(std::string_view name, Class* superclass, Allocator allocator) {
  if (name.empty() || named(name)) return nullptr;
  auto* cls = new Class(std::string(name), superclass, std::move(allocator));
  class_table().emplace(cls->name(), cls);
  return cls;
}

Class* Class::named(std::string_view name) {
  auto& t = class_table();
  auto it = t.find(name);
  return it == t.end() ? nullptr : it->second;
}

bool Class::isSubclassOf(const Class* other) const noexcept {
  for (const Class* c = this; c; c = c->superclass_)
    if (c == other) return true;
  return false;
}

void Class::addMethod(SEL sel, IMP imp, std::string types) {
  methods_[sel] = Method{sel, std::move(imp), std::move(types)};
}

void Class::addClassMethod(SEL sel, IMP imp, std::string types) {
  class_methods_[sel] = Method{sel, std::move(imp), std::move(types)};
}

const Method* Class::instanceMethod(SEL sel) const {
  for (const Class* c = this; c; c = c->superclass_) {
    auto it = c->methods_.find(sel);
    if (it != c->methods_.end()) return &it->second;
  }
  return nullptr;
}

const Method* Class::classMethod(SEL sel) const {
  for (const Class* c = this; c; c = c->superclass_) {
    auto it = c->class_methods_.find(sel);
    if (it != c->class_methods_.end()) return &it->second;
  }
  return nullptr;
}

Object* Class::allocate() {
  // The nearest allocator is handed this class, not the one it was found on: a subclass of CALayer
  // without its own allocator gets a C++ CALayer that still reports the subclass.
  for (Class* c = this; c; c = c->superclass_)
    if (c->allocator_) return c->allocator_(this);
  return new Object(this);
}

// ---- messages ----

id msgSend(id receiver, SEL sel, id arg) {
  if (!receiver) return nullptr;
  bool to_class = false;
  const Method* m = lookup(receiver, sel, nullptr, &to_class);
  if (!m) unrecognized(receiver, sel, to_class);
  return m->imp(receiver, sel, arg);
}

id msgSendSuper(id self, const Class* cls, SEL sel, id arg) {
  if (!self) return nullptr;
  bool to_class = false;
  // The search starts above cls, not above the receiver's class. With A the base of B and B of C,
  // a method of B running on a C passes B and reaches A's version; starting above C would find B's
  // again and recurse without end.
  const Class* start = cls ? cls->superclass() : nullptr;
  // A null start must not reach lookup, which would take it as the receiver's own class; a root or
  // null cls ends in the exception instead.
  const Method* m = start ? lookup(self, sel, start, &to_class) : nullptr;
  if (!m) unrecognized(self, sel, dynamic_cast<Class*>(self) != nullptr);
  return m->imp(self, sel, arg);
}

bool respondsToSelector(id receiver, SEL sel) {
  if (!receiver) return false;
  bool to_class = false;
  return lookup(receiver, sel, nullptr, &to_class) != nullptr;
}

id alloc_init(Class* cls) {
  static SEL alloc = sel_registerName("alloc");
  static SEL init = sel_registerName("init");
  // The result is what init returns, which need not be the object alloc made. A null cls gives
  // nil, as both sends then go to nil.
  return msgSend(msgSend(cls, alloc), init);
}

const char* object_getClassName(id obj) noexcept { return obj ? obj->className().c_str() : "nil"; }

// ---- the root class ----

Class* NSObject_class() {
  static Class* cls = [] {
    Class* c = Class::define("NSObject", nullptr);
    const std::string obj0 = type_encoding<id(id, SEL)>();
    const std::string void0 = type_encoding<void(id, SEL)>();
    c->addClassMethod(
        sel_registerName("alloc"), [](id self, SEL, id) -> id { return static_cast<Class*>(self)->allocate(); },
        type_encoding<id(id, SEL)>());
    c->addMethod(
        sel_registerName("init"), [](id self, SEL, id) { return self; }, obj0);
    c->addMethod(
        sel_registerName("retain"), [](id self, SEL, id) { return self->retain(); }, obj0);
    c->addMethod(
        sel_registerName("release"),
        [](id self, SEL, id) -> id {
          self->release();
          return nullptr;
        },
        void0);
    c->addMethod(
        sel_registerName("autorelease"), [](id self, SEL, id) { return autorelease(self); }, obj0);
    c->addMethod(
        sel_registerName("dealloc"),
        [](id self, SEL, id) -> id {
          // The virtual destructor runs the C++ subclass's cleanup too, such as a pool's draining;
          // self must not be used after this.
          delete self;
          return nullptr;
        },
        void0);
    c->addMethod(
        sel_registerName("class"), [](id self, SEL, id) -> id { return self->getClass(); },
        type_encoding<Class*(id, SEL)>());
    return c;
  }();
  return cls;
}

}  // namespace host

// The object runtime: classes by name with their base class, selectors by name, methods with their
// type encodings, and sending a selector with no argument or one object argument.
//
//   host::Class* cls = host::Class::define("Counter", host::NSObject_class());
//   cls->addMethod(host::sel_registerName("tick:"), [](host::id self, host::SEL, host::id) {
//     ...; return host::id{};
//   }, host::type_encoding<void(host::id, host::SEL, host::id)>());
//   host::id obj = host::alloc_init(cls);        // alloc, then init sent as a selector
//   host::msgSend(obj, host::sel_registerName("tick:"), other);
#pragma once

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

#include "host/runtime/object.hpp"

namespace host {

// A registered selector name. The same name always gives the same selector.
struct Selector {
  std::string name;
};
using SEL = const Selector*;

SEL sel_registerName(std::string_view name);
const char* sel_getName(SEL sel) noexcept;

// A method body: the receiver, the selector and the one object argument (nil for methods without
// one). Methods without a result return nil.
using IMP = std::function<id(id self, SEL cmd, id arg)>;

struct Method {
  SEL sel = nullptr;
  IMP imp;
  std::string types;  // type encoding, e.g. "v24@0:8@16"
};

class Class : public Object {
public:
  // Makes the object of a new instance of cls, retain count 1; init is sent separately.
  using Allocator = std::function<Object*(Class* cls)>;

  // Registers a class under a name not taken yet; null when it is. Without an allocator the class
  // allocates as its base class does.
  static Class* define(std::string_view name, Class* superclass, Allocator allocator = {});
  // The class registered under name, or null. Each framework registers its classes on first use
  // of them; host::register_frameworks() registers all of them at start-up.
  static Class* named(std::string_view name);

  const std::string& name() const noexcept { return className(); }
  Class* superclass() const noexcept { return superclass_; }
  bool isSubclassOf(const Class* other) const noexcept;  // true for the class itself

  // Adding a method the class already has replaces it, as the platform's runtime does.
  void addMethod(SEL sel, IMP imp, std::string types);
  void addClassMethod(SEL sel, IMP imp, std::string types);
  // Looked up through the base classes; null when none has it.
  const Method* instanceMethod(SEL sel) const;
  const Method* classMethod(SEL sel) const;
  bool instancesRespondToSelector(SEL sel) const { return instanceMethod(sel) != nullptr; }

  // alloc: a new instance with retain count 1, of the C++ type of the nearest allocator.
  Object* allocate();

private:
  Class(std::string name, Class* superclass, Allocator allocator);
  std::map<SEL, Method> methods_, class_methods_;
  Class* superclass_;
  Allocator allocator_;
};

// The root class: alloc (class method); init, retain, release, autorelease, dealloc, class.
Class* NSObject_class();

// Thrown when a receiver has no method for a selector: "-[Foo bar:]: unrecognized selector ...".
class UnrecognizedSelector : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Sends sel to receiver (to its class's class methods when the receiver is a class). A message
// to nil does nothing and answers nil.
id msgSend(id receiver, SEL sel, id arg = nullptr);
// Sends sel to self, looking the method up from the base class of cls: [super sel].
id msgSendSuper(id self, const Class* cls, SEL sel, id arg = nullptr);
// Whether the receiver (an instance, or a class for its class methods) has a method for sel.
bool respondsToSelector(id receiver, SEL sel);
// alloc sent to cls, then init sent to the result; nil when init yields nil.
id alloc_init(Class* cls);

const char* object_getClassName(id obj) noexcept;

}  // namespace host

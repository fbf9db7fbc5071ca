// Platform objects: every object knows its class and counts its retains.
#pragma once

#include <string>

namespace host {

class Class;

class Object {
public:
  // An object of a registered class (the class may be null for objects made outside the runtime).
  explicit Object(Class* cls);
  // An object of the class registered under that name, or of no class when none is; its class
  // name is the given one either way.
  explicit Object(std::string class_name);
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object() = default;

  Object* retain() noexcept {
    ++retain_count_;
    return this;
  }
  // The last release sends dealloc (which destroys the object), as the platform's counting does.
  void release();
  int retainCount() const noexcept { return retain_count_; }
  const std::string& className() const noexcept { return class_name_; }
  Class* getClass() const noexcept { return isa_; }

protected:
  // For Class objects, which name themselves before they exist as classes.
  struct NoClass {};
  Object(NoClass, std::string name) : class_name_(std::move(name)) {}

private:
  Class* isa_ = nullptr;
  std::string class_name_;
  int retain_count_ = 1;
};

using id = Object*;

}  // namespace host

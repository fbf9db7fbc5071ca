// Platform objects: every object knows its class name and counts its retains.
#pragma once

#include <string>

namespace host {

class Object {
public:
  explicit Object(std::string class_name) : class_name_(std::move(class_name)) {}
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object() = default;

  Object* retain() noexcept {
    ++retain_count_;
    return this;
  }
  // The last release destroys the object, as the platform's reference counting does.
  void release() noexcept {
    if (--retain_count_ == 0) delete this;
  }
  int retainCount() const noexcept { return retain_count_; }
  const std::string& className() const noexcept { return class_name_; }

private:
  std::string class_name_;
  int retain_count_ = 1;
};

}  // namespace host

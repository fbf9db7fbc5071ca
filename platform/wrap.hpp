// How the logic holds platform objects, and the registry that pairs them with their proxies.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace host {
class Object;
}

namespace qv {

// A platform object as the logic holds it: its address, pointer-sized; 0 is the null reference.
struct RawRef {
  std::uintptr_t address = 0;
  bool is_null() const noexcept { return address == 0; }
  friend bool operator==(RawRef, RawRef) = default;
};

// Every logic-side object that can cross to the platform.
class LogicObject {
public:
  virtual ~LogicObject() = default;
};

// A proxy: a logic object that stands for one platform object.
class Wrapper : public LogicObject {
public:
  explicit Wrapper(RawRef c) : c_(c) {}
  RawRef contents() const noexcept { return c_; }

private:
  RawRef c_;
};

// A logic object that a platform object owns.
class Wrappee : public LogicObject {
public:
  RawRef container() const noexcept { return container_; }
  void setContainer(RawRef c) noexcept { container_ = c; }

private:
  RawRef container_;
};

// The shared wrappee whose container stays null: "no platform object".
const std::shared_ptr<Wrappee>& null_wrappee();

using WrapperFactory = std::function<std::shared_ptr<Wrapper>(RawRef)>;
using WrappeeFactory = std::function<std::shared_ptr<Wrappee>(RawRef)>;

// The process-wide table of values under text names, filled while the logic side starts.
namespace Named {
void publish(std::string name, std::any value);
// Nothing (null) when no value was published under the name.
const std::any* find(std::string_view name);
template <class T>
const T* find_as(std::string_view name) {
  const std::any* v = find(name);
  return v ? std::any_cast<T>(v) : nullptr;
}
}  // namespace Named

// The Wrappee unit: publishes nothing, makes the null wrappee.
namespace WrappeeUnit {
void init();
}

// ---- platform side ----

struct CoreWrapEntry {
  host::Object* object = nullptr;  // compared by identity, not retained here
  std::shared_ptr<Wrapper> proxy;  // kept alive for the rest of the process
};
constexpr int kCoreWrapperSize = 16;
extern CoreWrapEntry g_core_wrapper[kCoreWrapperSize];
extern int g_corewrap_ct;

RawRef wrapRawNative(host::Object* object);
host::Object* unwrapRawNative(RawRef r) noexcept;
std::shared_ptr<Wrapper> find_core_wrapper(const host::Object* object) noexcept;
// Null when nothing is published under name.
std::shared_ptr<Wrapper> wrapNative(std::string_view name, host::Object* object);
host::Object* unwrapNative(const Wrapper& proxy) noexcept;

}  // namespace qv

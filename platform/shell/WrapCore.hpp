// WrapCore: a platform object that owns one logic object. Its init composes the class name with
// ".wrapped", finds that factory in the registry and attaches what it makes.
#pragma once

#include <cstdint>
#include <memory>

#include "host/runtime/runtime.hpp"
#include "platform/wrap.hpp"

namespace qv::shell {

class WrapCore : public host::Object {
public:
  explicit WrapCore(host::Class* cls) : host::Object(cls) {}
  ~WrapCore() override;

  // 0 when no logic object is attached; otherwise a handle that only the shell reads.
  std::intptr_t contents() const noexcept { return contents_; }
  // Takes ownership of the handle and gives up the one held before.
  void setContents(std::intptr_t handle);
  // The attached logic object, or null.
  std::shared_ptr<Wrappee> logic() const;

private:
  std::intptr_t contents_ = 0;
};

// A handle that owns the logic object until it is given to a WrapCore and that one lets it go.
std::intptr_t make_handle(std::shared_ptr<Wrappee> logic);

// Registered with the runtime on first use.
host::Class* WrapCore_class();

}  // namespace qv::shell

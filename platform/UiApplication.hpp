// Proxy of the shared application: its status-bar style.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/wrap.hpp"

namespace qv::UiApplication {

class Proxy : public Wrapper {
public:
  using Wrapper::Wrapper;
  std::int64_t statusBarStyle() const;
  void setStatusBarStyle_(std::int64_t style) const;
};

// The shared application, wrapped anew (and recorded) on every call.
std::shared_ptr<Proxy> sharedApplication();

// Publishes "UIApplication.wrap".
void init();

}  // namespace qv::UiApplication

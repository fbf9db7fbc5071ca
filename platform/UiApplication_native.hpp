// Native stubs of the application proxy.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/UiApplication.hpp"

namespace qv {

std::shared_ptr<UiApplication::Proxy> UIApplication_sharedApplication();
std::int64_t UIApplication_statusBarStyle(RawRef application);
void UIApplication_setStatusBarStyle_(RawRef application, std::int64_t style);

}  // namespace qv

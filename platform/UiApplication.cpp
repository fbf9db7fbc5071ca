/*
 * Passes each proxy call, with the raw reference from contents(), to its native stub; init has to
 * run before sharedApplication() so that the wrap factory can be found.
 */
#include "platform/UiApplication.hpp"

#include "platform/UiApplication_native.hpp"
#include "platform/native_objects.hpp"

namespace qv::UiApplication {

std::int64_t Proxy::statusBarStyle() const { return UIApplication_statusBarStyle(contents()); }

void Proxy::setStatusBarStyle_(std::int64_t style) const { UIApplication_setStatusBarStyle_(contents(), style); }

std::shared_ptr<Proxy> sharedApplication() { return UIApplication_sharedApplication(); }

void init() { Named::publish("UIApplication.wrap", native::factory_of<Proxy>()); }

}  // namespace qv::UiApplication

/*
 * Forwards each view call through contents() to its native stub; init publishes the factory by
 * which a platform view becomes a Proxy.
 */
#include "platform/UiView.hpp"

#include "platform/UiView_native.hpp"
#include "platform/native_objects.hpp"

namespace qv::UiView {

void Proxy::setNeedsDisplay() const { UIView_setNeedsDisplay(contents()); }

Rect Proxy::frame() const { return UIView_frame(contents()); }

std::shared_ptr<CaLayer::Proxy> Proxy::layer() const { return UIView_layer(contents()); }

void init() { Named::publish("UIView.wrap", native::factory_of<Proxy>()); }

}  // namespace qv::UiView

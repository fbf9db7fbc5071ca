/*
 * Forwards the opaque flag to the native stubs and publishes the factory that makes layer proxies
 * under a name.
 */
#include "platform/CaLayer.hpp"

#include "platform/CaLayer_native.hpp"
#include "platform/native_objects.hpp"

namespace qv::CaLayer {

void Proxy::setOpaque_(bool opaque) const { CALayer_setOpaque_(contents(), opaque); }

bool Proxy::isOpaque() const { return CALayer_isOpaque(contents()); }

void init() { Named::publish("CALayer.wrap", native::factory_of<Proxy>()); }

}  // namespace qv::CaLayer

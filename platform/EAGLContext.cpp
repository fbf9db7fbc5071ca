/*
 * Forwards rendering-context calls to the native stubs, turning proxies into raw references and
 * tags into GL numbers on the way. A context starts as the null reference from alloc, and
 * initWithAPI_ answers with a separate proxy, which is the one to use from then on.
 */
#include "platform/EAGLContext.hpp"

#include "graphics/GlFramebuffer.hpp"
#include "platform/EAGLContext_native.hpp"
#include "platform/native_objects.hpp"

namespace qv::EAGLContext {

int int_of_api(Api api) { return api == Api::OpenGLES1 ? 1 : 2; }

std::shared_ptr<Proxy> Proxy::initWithAPI_(Api api) const {
  return EAGLContext_initWithAPI_(contents(), int_of_api(api));
}

bool Proxy::renderbufferStorage_fromDrawable_(Tag target, const std::shared_ptr<CaLayer::Proxy>& drawable) const {
  // A missing drawable is passed on as the null reference rather than dereferenced.
  return EAGLContext_renderbufferStorage_fromDrawable_(contents(), GlFramebuffer::translate_enum(target),
                                                       drawable ? drawable->contents() : RawRef{});
}

bool Proxy::presentRenderbuffer_(Tag target) const {
  return EAGLContext_presentRenderbuffer_(contents(), GlFramebuffer::translate_enum(target));
}

std::shared_ptr<Proxy> alloc() { return std::make_shared<Proxy>(RawRef{}); }

bool setCurrentContext_(const std::shared_ptr<Proxy>& context) {
  return EAGLContext_setCurrentContext_(context ? context->contents() : RawRef{});
}

void init() { Named::publish("EAGLContext.wrap", native::factory_of<Proxy>()); }

}  // namespace qv::EAGLContext

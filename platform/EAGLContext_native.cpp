// The one file of the rendering-context proxy that talks to the platform.
#include "platform/EAGLContext_native.hpp"

#include "host/eagl/EAGLContext.hpp"
#include "platform/native_objects.hpp"

namespace qv {

std::shared_ptr<EAGLContext::Proxy> EAGLContext_initWithAPI_(RawRef context, int api) {
  // Static, so each selector is registered once, on the first call.
  static host::SEL alloc = host::sel_registerName("alloc");
  static host::SEL autorelease = host::sel_registerName("autorelease");
  auto* ctx = native::receiver<host::EAGLContext>(context, "initWithAPI:");
  // No receiver means the proxy came from EAGLContext::alloc, so the platform object is allocated
  // only now.
  if (!ctx) ctx = static_cast<host::EAGLContext*>(host::msgSend(host::EAGLContext_class(), alloc));
  host::EAGLContext* result = ctx->initWithAPI(api);
  // alloc and init leave this function owning a reference; autorelease gives it up later, so the
  // object is still alive while it is wrapped below.
  host::msgSend(result, autorelease);
  return native::wrap_as<EAGLContext::Proxy>("EAGLContext.wrap", result);
}

bool EAGLContext_setCurrentContext_(RawRef context) {
  auto* ctx = native::receiver<host::EAGLContext>(context, "setCurrentContext:");
  // Unlike the two calls below, a null context is passed on, because it means that none is to be
  // current.
  return host::EAGLContext::setCurrentContext(ctx);
}

bool EAGLContext_renderbufferStorage_fromDrawable_(RawRef context, int target, RawRef drawable) {
  auto* ctx = native::receiver<host::EAGLContext>(context, "renderbufferStorage:fromDrawable:");
  return ctx && ctx->renderbufferStorage(static_cast<unsigned>(target), unwrapRawNative(drawable));
}

bool EAGLContext_presentRenderbuffer_(RawRef context, int target) {
  auto* ctx = native::receiver<host::EAGLContext>(context, "presentRenderbuffer:");
  return ctx && ctx->presentRenderbuffer(static_cast<unsigned>(target));
}

}  // namespace qv

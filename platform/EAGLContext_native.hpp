// Native stubs of the rendering-context proxy.
#pragma once

#include <memory>

#include "platform/EAGLContext.hpp"

namespace qv {

// api is the platform's number from int_of_api, not the Api enum.
std::shared_ptr<EAGLContext::Proxy> EAGLContext_initWithAPI_(RawRef context, int api);
bool EAGLContext_setCurrentContext_(RawRef context);
// target is already a GL number, translated from the Tag.
bool EAGLContext_renderbufferStorage_fromDrawable_(RawRef context, int target, RawRef drawable);
bool EAGLContext_presentRenderbuffer_(RawRef context, int target);

}  // namespace qv

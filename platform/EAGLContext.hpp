// Proxy of an EAGL rendering context: creating it for an API, making it current, giving a
// renderbuffer its storage from a layer, and presenting.
#pragma once

#include <memory>

#include "graphics/GlTag.hpp"
#include "platform/CaLayer.hpp"
#include "platform/wrap.hpp"

namespace qv::EAGLContext {

enum class Api { OpenGLES1, OpenGLES2 };

// The platform's value of the API: 1 for OpenGLES1, 2 for OpenGLES2.
int int_of_api(Api api);

class Proxy : public Wrapper {
public:
  using Wrapper::Wrapper;
  // A new proxy for the initialised context (made by the platform first when this proxy holds
  // the null reference); this proxy is left as it is. The empty value when the platform has no
  // context for the API (its reason is then on standard error).
  std::shared_ptr<Proxy> initWithAPI_(Api api) const;
  // target: the renderbuffer target name (renderbuffer). False when the platform refuses.
  bool renderbufferStorage_fromDrawable_(Tag target, const std::shared_ptr<CaLayer::Proxy>& drawable) const;
  bool presentRenderbuffer_(Tag target) const;
};

// A proxy over the null reference: a context not created yet.
std::shared_ptr<Proxy> alloc();
// True when the platform made the context current (a null proxy makes none current).
bool setCurrentContext_(const std::shared_ptr<Proxy>& context);

// Publishes "EAGLContext.wrap".
void init();

}  // namespace qv::EAGLContext

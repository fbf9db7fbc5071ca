// EAGL rendering contexts over headless EGL contexts. A layer's storage goes to a renderbuffer
// with renderbufferStorage:fromDrawable:; presentRenderbuffer: copies that renderbuffer out into
// the layer's frame and hands the frame to the presenter. Both leave every GL binding and
// pixel-store setting as they found them, since callers cache GL state.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "host/eagl/egl_context.hpp"
#include "host/quartz/CAEAGLLayer.hpp"
#include "host/runtime/runtime.hpp"

namespace host {

enum : int { kEAGLRenderingAPIOpenGLES1 = 1, kEAGLRenderingAPIOpenGLES2 = 2 };

class EAGLContext : public Object {
public:
  explicit EAGLContext(Class* cls) : Object(cls) {}
  ~EAGLContext() override;

  // self, or nil when no context of that API can be made: the object is then released and the
  // one-line reason is on standard error.
  EAGLContext* initWithAPI(int api);
  int API() const noexcept { return gl_ ? gl_->client_version() : 0; }

  // nil makes no context current. False when the context cannot be made current.
  static bool setCurrentContext(EAGLContext* context);
  static EAGLContext* currentContext() noexcept;

  // Gives the bound renderbuffer GL_RGBA8_OES storage of the layer's pixel size and records it as
  // that layer's. False unless target is GL_RENDERBUFFER_OES, this context is current, a
  // renderbuffer is bound, the drawable is a CAEAGLLayer and GL takes the size.
  bool renderbufferStorage(unsigned target, Object* drawable);
  // Reads the bound renderbuffer (a layer's) back, top row first, into its layer's frame and
  // hands the frame to the presenter. False when there is no such renderbuffer, the context is not
  // current, the read fails or the presenter fails.
  bool presentRenderbuffer(unsigned target);

  // The layer whose storage the renderbuffer has, or null.
  CAEAGLLayer* drawable_of(unsigned renderbuffer) const;

private:
  bool ready(unsigned target) const;
  std::unique_ptr<egl::HeadlessContext> gl_;
  std::map<unsigned, CAEAGLLayer*> drawables_;  // renderbuffer name -> layer, retained
};

Class* EAGLContext_class();

}  // namespace host

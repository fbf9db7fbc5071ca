#include "host/eagl/EAGLContext.hpp"

#include <EGL/egl.h>
#include <GLES/gl.h>
#include <GLES/glext.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "host/base/ending.hpp"
#include "host/base/memory_limit.hpp"
#include "host/base/presenter.hpp"
#include "host/runtime/encoding.hpp"

namespace host {

namespace {

// The framebuffer-object entry points, which GL ES 1.1 has only as an extension. Same names with
// the OES suffix (ES 1) or without it (ES 2 core), same signatures.
struct Fbo {
  PFNGLGENFRAMEBUFFERSOESPROC GenFramebuffers = nullptr;
  PFNGLDELETEFRAMEBUFFERSOESPROC DeleteFramebuffers = nullptr;
  PFNGLBINDFRAMEBUFFEROESPROC BindFramebuffer = nullptr;
  PFNGLFRAMEBUFFERRENDERBUFFEROESPROC FramebufferRenderbuffer = nullptr;
  PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVOESPROC GetFramebufferAttachmentParameteriv = nullptr;
  PFNGLCHECKFRAMEBUFFERSTATUSOESPROC CheckFramebufferStatus = nullptr;
  PFNGLRENDERBUFFERSTORAGEOESPROC RenderbufferStorage = nullptr;
  PFNGLGETRENDERBUFFERPARAMETERIVOESPROC GetRenderbufferParameteriv = nullptr;
  bool complete() const {
    return GenFramebuffers && DeleteFramebuffers && BindFramebuffer && FramebufferRenderbuffer &&
           GetFramebufferAttachmentParameteriv && CheckFramebufferStatus && RenderbufferStorage &&
           GetRenderbufferParameteriv;
  }
};

template <class F>
void load(F& f, const char* base, const char* suffix) {
  f = reinterpret_cast<F>(eglGetProcAddress((std::string(base) + suffix).c_str()));
}

// Loaded once per API version, after a context of it exists.
const Fbo& fbo(int version) {
  static Fbo tables[2];
  static bool loaded[2] = {false, false};
  const int i = version == 2 ? 1 : 0;
  if (!loaded[i]) {
    loaded[i] = true;
    const char* s = i == 0 ? "OES" : "";
    Fbo& t = tables[i];
    load(t.GenFramebuffers, "glGenFramebuffers", s);
    load(t.DeleteFramebuffers, "glDeleteFramebuffers", s);
    load(t.BindFramebuffer, "glBindFramebuffer", s);
    load(t.FramebufferRenderbuffer, "glFramebufferRenderbuffer", s);
    load(t.GetFramebufferAttachmentParameteriv, "glGetFramebufferAttachmentParameteriv", s);
    load(t.CheckFramebufferStatus, "glCheckFramebufferStatus", s);
    load(t.RenderbufferStorage, "glRenderbufferStorage", s);
    load(t.GetRenderbufferParameteriv, "glGetRenderbufferParameteriv", s);
  }
  return tables[i];
}

EAGLContext* g_current = nullptr;  // retained while current

GLint get_integer(GLenum name) {
  GLint v = 0;
  glGetIntegerv(name, &v);
  return v;
}

}  // namespace

EAGLContext::~EAGLContext() {
  for (auto& [rb, layer] : drawables_) layer->release();
  if (g_current == this) g_current = nullptr;
}

EAGLContext* EAGLContext::initWithAPI(int api) {
  gl_ = egl::HeadlessContext::create(api);  // writes the reason on failure
  if (!gl_) {
    release();
    return nullptr;
  }
  return this;
}

bool EAGLContext::setCurrentContext(EAGLContext* context) {
  if (context && !context->gl_) return false;  // allocated but never initialised
  if (context && !context->gl_->make_current()) return false;
  if (!context) egl::HeadlessContext::release_current();
  if (context) context->retain();
  EAGLContext* old = g_current;
  g_current = context;
  if (old) old->release();
  return true;
}

EAGLContext* EAGLContext::currentContext() noexcept { return g_current; }

CAEAGLLayer* EAGLContext::drawable_of(unsigned renderbuffer) const {
  auto it = drawables_.find(renderbuffer);
  return it == drawables_.end() ? nullptr : it->second;
}

bool EAGLContext::ready(unsigned target) const {
  return target == GL_RENDERBUFFER_OES && gl_ && gl_->is_current() && fbo(gl_->client_version()).complete();
}

bool EAGLContext::renderbufferStorage(unsigned target, Object* drawable) {
  auto* layer = dynamic_cast<CAEAGLLayer*>(drawable);
  if (!layer || !ready(target)) return false;
  const Fbo& f = fbo(gl_->client_version());
  const auto rb = static_cast<unsigned>(get_integer(GL_RENDERBUFFER_BINDING_OES));
  if (rb == 0) return false;
  // Judged without glGetError, which would take an error the application left for itself. A size
  // GL refuses would leave the old storage in place, so it is refused here; a failed allocation
  // leaves the renderbuffer without size and format.
  const int w = layer->pixel_width(), h = layer->pixel_height();
  const GLint largest = get_integer(GL_MAX_RENDERBUFFER_SIZE_OES);
  if (w < 0 || h < 0 || w > largest || h > largest) return false;
  f.RenderbufferStorage(GL_RENDERBUFFER_OES, GL_RGBA8_OES, w, h);
  GLint got_w = -1, got_h = -1, format = 0;
  f.GetRenderbufferParameteriv(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_WIDTH_OES, &got_w);
  f.GetRenderbufferParameteriv(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_HEIGHT_OES, &got_h);
  f.GetRenderbufferParameteriv(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_INTERNAL_FORMAT_OES, &format);
  // A size GL takes but cannot allocate: drawing on into the half-made storage crashes the
  // driver, so the application hears of it as the memory it is.
  if (got_w == 0 && got_h == 0 && w > 0 && h > 0) throw std::bad_alloc();
  if (got_w != w || got_h != h || format != GL_RGBA8_OES) return false;
  // A layer is the storage of one renderbuffer at a time.
  for (auto it = drawables_.begin(); it != drawables_.end();) {
    if (it->second == layer || it->first == rb) {
      it->second->release();
      it = drawables_.erase(it);
    } else {
      ++it;
    }
  }
  layer->retain();
  drawables_[rb] = layer;
  return true;
}

namespace {

// The framebuffer a read of renderbuffer rb goes through: the bound one when rb is its colour
// attachment, else one of our own for the length of the read, after which the binding is as it was.
class ReadBinding {
public:
  ReadBinding(const Fbo& f, GLuint rb) : f_(f), bound_(static_cast<GLuint>(get_integer(GL_FRAMEBUFFER_BINDING_OES))) {
    if (bound_ != 0) {
      GLint type = 0, name = 0;
      f.GetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES,
                                            GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE_OES, &type);
      if (type == GL_RENDERBUFFER_OES)
        f.GetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES,
                                              GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME_OES, &name);
      if (type == GL_RENDERBUFFER_OES && static_cast<GLuint>(name) == rb) return;
    }
    f.GenFramebuffers(1, &own_);
    f.BindFramebuffer(GL_FRAMEBUFFER_OES, own_);
    f.FramebufferRenderbuffer(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES, rb);
  }
  ~ReadBinding() { restore(); }
  ReadBinding(const ReadBinding&) = delete;
  ReadBinding& operator=(const ReadBinding&) = delete;

  void restore() {
    if (own_ == 0) return;
    f_.BindFramebuffer(GL_FRAMEBUFFER_OES, bound_);
    f_.DeleteFramebuffers(1, &own_);
    own_ = 0;
  }

private:
  const Fbo& f_;
  GLuint bound_;
  GLuint own_ = 0;
};

// The end of a frame as GL tracers see it: frames are read back, never swapped, so without it a
// trace holds no frame. GL_GREMEDY_frame_terminator where GL names it; else the call of a tracer
// loaded into the process (apitrace's wrapper has it over any driver, and names it for desktop GL
// only). Null otherwise: Mesa's stub for a call it lacks would set an error the application sees.
// Looked up once, with the first frame's context current.
using FrameTerminator = void (*)();
FrameTerminator frame_terminator() {
  static const FrameTerminator terminator = []() -> FrameTerminator {
    const char* found = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    const std::string_view name = "GL_GREMEDY_frame_terminator";
    for (std::string_view rest = found ? found : ""; !rest.empty();) {
      const std::size_t end = std::min(rest.find(' '), rest.size());
      if (rest.substr(0, end) == name)
        return reinterpret_cast<FrameTerminator>(eglGetProcAddress("glFrameTerminatorGREMEDY"));
      rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return reinterpret_cast<FrameTerminator>(dlsym(RTLD_DEFAULT, "glFrameTerminatorGREMEDY"));
  }();
  return terminator;
}

// Under an address-space limit the likely cause is storage GL could not allocate: said so.
void tell_incomplete_framebuffer() {
  const bool limited = address_space_limited();
  host::frame_unavailable(std::string("the framebuffer is incomplete: no frame can be read from it") +
                          (limited ? "; GL may be " + out_of_memory_text() : std::string()));
}

}  // namespace

bool EAGLContext::presentRenderbuffer(unsigned target) {
  if (!ready(target)) return false;
  // The first read is where a driver that could not start its threads waits for ever.
  static bool first_read = true;
  std::optional<ending::Deadline> first_frame;
  if (std::exchange(first_read, false))
    first_frame.emplace(ending::kFirstFrameSeconds,
                        "quorvelle: the GL driver has not finished the first frame in " +
                            ending::shown_seconds(ending::kFirstFrameSeconds),
                        1);
  const Fbo& f = fbo(gl_->client_version());
  const auto rb = static_cast<GLuint>(get_integer(GL_RENDERBUFFER_BINDING_OES));
  CAEAGLLayer* layer = drawable_of(rb);
  if (!layer) return false;

  GLint w = 0, h = 0;
  f.GetRenderbufferParameteriv(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_WIDTH_OES, &w);
  f.GetRenderbufferParameteriv(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_HEIGHT_OES, &h);

  ReadBinding binding(f, rb);

  const std::size_t row = static_cast<std::size_t>(w) * 4;
  const std::size_t bytes = row * static_cast<std::size_t>(h);
  // Read straight into a frame the presenter owns (its writers' next buffer), else into the
  // layer's frame: no copy either way. The presenters may still read the frame lent to them
  // last: the drawing finishes first (glReadPixels would wait for it all the same), so that they
  // have that long to let go of it.
  if (host::holds_lent_frame()) glFinish();
  host::release_frame();
  Frame* const owned = host::frame_buffer();
  // The presenter's frames take every frame from here on: the layer's copy of the first one,
  // released just now, would only hold a frame's worth of memory for the rest of the run.
  if (owned) layer->drop_frame();
  Frame& frame = owned ? *owned : layer->frame_storage();
  const GLint pack = get_integer(GL_PACK_ALIGNMENT);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  bool ok = f.CheckFramebufferStatus(GL_FRAMEBUFFER_OES) == GL_FRAMEBUFFER_COMPLETE_OES;
  if (ok && bytes > 0) {
    frame.rgba.resize(bytes);
    frame.width = w;
    frame.height = h;
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, frame.rgba.data());
    if (owned)
      owned->bottom_up = true;
    else
      layer->frame_read_bottom_up();
  }
  glPixelStorei(GL_PACK_ALIGNMENT, pack);
  first_frame.reset();
  binding.restore();
  // The complete framebuffer is what the read needs; GL's error state is the application's. No
  // frame can come from an incomplete one: the run is told, rather than wait for it.
  if (!ok) {
    tell_incomplete_framebuffer();
    return false;
  }
  if (FrameTerminator end_frame = frame_terminator()) end_frame();

  frame.width = w;
  frame.height = h;
  frame.rgba.resize(bytes);
  // GL's rows come bottom first; the layer turns them top first when the frame is looked at. A
  // presenter that keeps or shows frames looks at every one, a counting one at none.
  layer->frame_presented();
  return host::present(!owned && host::wants_pixels() ? layer->last_frame() : frame);
}

Class* EAGLContext_class() {
  static Class* cls = [] {
    Class* c = Class::define("EAGLContext", NSObject_class(), [](Class* k) -> Object* { return new EAGLContext(k); });
    c->addClassMethod(
        sel_registerName("currentContext"), [](id, SEL, id) -> id { return EAGLContext::currentContext(); },
        type_encoding<id(id, SEL)>());
    return c;
  }();
  return cls;
}

}  // namespace host

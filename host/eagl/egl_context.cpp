#include "host/eagl/egl_context.hpp"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>
#include <cstring>

namespace host::egl {

const char* egl_error_name(int code) {
  switch (code) {
    case EGL_SUCCESS: return "EGL_SUCCESS";
    case EGL_NOT_INITIALIZED: return "EGL_NOT_INITIALIZED";
    case EGL_BAD_ACCESS: return "EGL_BAD_ACCESS";
    case EGL_BAD_ALLOC: return "EGL_BAD_ALLOC";
    case EGL_BAD_ATTRIBUTE: return "EGL_BAD_ATTRIBUTE";
    case EGL_BAD_CONFIG: return "EGL_BAD_CONFIG";
    case EGL_BAD_CONTEXT: return "EGL_BAD_CONTEXT";
    case EGL_BAD_CURRENT_SURFACE: return "EGL_BAD_CURRENT_SURFACE";
    case EGL_BAD_DISPLAY: return "EGL_BAD_DISPLAY";
    case EGL_BAD_MATCH: return "EGL_BAD_MATCH";
    case EGL_BAD_NATIVE_PIXMAP: return "EGL_BAD_NATIVE_PIXMAP";
    case EGL_BAD_NATIVE_WINDOW: return "EGL_BAD_NATIVE_WINDOW";
    case EGL_BAD_PARAMETER: return "EGL_BAD_PARAMETER";
    case EGL_BAD_SURFACE: return "EGL_BAD_SURFACE";
    case EGL_CONTEXT_LOST: return "EGL_CONTEXT_LOST";
    default: return "unknown EGL error";
  }
}

namespace {

struct DisplayChoice {
  EGLDisplay display = EGL_NO_DISPLAY;
  bool surfaceless = false;
};

// One display for the process: surfaceless where Mesa offers it, else the default one.
DisplayChoice& shared_display(std::string& reason) {
  static DisplayChoice choice;
  static bool tried = false;
  static std::string failure;
  if (tried) {
    reason = failure;
    return choice;
  }
  tried = true;
  const char* client_ext = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (client_ext && std::strstr(client_ext, "EGL_MESA_platform_surfaceless")) {
    auto get_platform_display =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (get_platform_display) {
      EGLDisplay d = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
      if (d != EGL_NO_DISPLAY && eglInitialize(d, nullptr, nullptr)) {
        choice = {d, true};
        return choice;
      }
    }
  }
  EGLDisplay d = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  if (d != EGL_NO_DISPLAY && eglInitialize(d, nullptr, nullptr)) {
    choice = {d, false};
    return choice;
  }
  failure = std::string("no EGL display (") + egl_error_name(eglGetError()) + ")";
  reason = failure;
  return choice;
}

}  // namespace

std::unique_ptr<HeadlessContext> HeadlessContext::create(int client_version, std::string* error) {
  std::string reason;
  auto fail = [&](const std::string& why) -> std::unique_ptr<HeadlessContext> {
    std::string line = "EAGL: cannot create an OpenGL ES " + std::to_string(client_version) +
                       " context: " + why +
                       "; install Mesa's EGL and GL ES drivers (libegl-mesa0 libgl1-mesa-dri libgles-dev)";
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    if (error) *error = line;
    return nullptr;
  };
  if (client_version != 1 && client_version != 2) return fail("unsupported API version");
  DisplayChoice& dc = shared_display(reason);
  if (dc.display == EGL_NO_DISPLAY) return fail(reason);
  if (!eglBindAPI(EGL_OPENGL_ES_API))
    return fail(std::string("eglBindAPI failed (") + egl_error_name(eglGetError()) + ")");

  const EGLint renderable = client_version == 1 ? EGL_OPENGL_ES_BIT : EGL_OPENGL_ES2_BIT;
  const EGLint surface_type = dc.surfaceless ? 0 : EGL_PBUFFER_BIT;
  const EGLint config_attribs[] = {EGL_RENDERABLE_TYPE, renderable, EGL_SURFACE_TYPE, surface_type,
                                   EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  if (!eglChooseConfig(dc.display, config_attribs, &config, 1, &count) || count == 0) {
    // The surfaceless platform may list configs without surface bits; ask for any.
    const EGLint any_attribs[] = {EGL_RENDERABLE_TYPE, renderable, EGL_NONE};
    if (!eglChooseConfig(dc.display, any_attribs, &config, 1, &count) || count == 0)
      return fail(std::string("no GL ES config (") + egl_error_name(eglGetError()) + ")");
  }
  const EGLint ctx_attribs[] = {EGL_CONTEXT_CLIENT_VERSION, client_version, EGL_NONE};
  EGLContext ctx = eglCreateContext(dc.display, config, EGL_NO_CONTEXT, ctx_attribs);
  if (ctx == EGL_NO_CONTEXT)
    return fail(std::string("eglCreateContext failed (") + egl_error_name(eglGetError()) + ")");

  std::unique_ptr<HeadlessContext> hc(new HeadlessContext());
  hc->display_ = dc.display;
  hc->context_ = ctx;
  hc->version_ = client_version;
  if (!dc.surfaceless) {
    const EGLint pb_attribs[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
    EGLSurface s = eglCreatePbufferSurface(dc.display, config, pb_attribs);
    if (s == EGL_NO_SURFACE) {
      eglDestroyContext(dc.display, ctx);
      hc->context_ = nullptr;
      return fail(std::string("no pbuffer surface (") + egl_error_name(eglGetError()) + ")");
    }
    hc->surface_ = s;
  }
  return hc;
}

HeadlessContext::~HeadlessContext() {
  if (!display_) return;
  if (eglGetCurrentContext() == context_) eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  if (surface_) eglDestroySurface(display_, surface_);
  if (context_) eglDestroyContext(display_, context_);
}

bool HeadlessContext::make_current() {
  EGLSurface s = surface_ ? surface_ : EGL_NO_SURFACE;
  return eglMakeCurrent(display_, s, s, context_) == EGL_TRUE;
}

bool HeadlessContext::is_current() const { return context_ && eglGetCurrentContext() == context_; }

void HeadlessContext::release_current() {
  EGLDisplay d = eglGetCurrentDisplay();
  if (d != EGL_NO_DISPLAY) eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

}  // namespace host::egl

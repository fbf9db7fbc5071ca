/*
 * Brings up a GL ES 1 context that has no surface, then builds a framebuffer object for it to draw
 * into. The context must be current first, because the framebuffer calls act on whichever context
 * is current. Either step stops at its first failure, prints the reason with the EGL and GL error
 * codes, and returns false.
 */
#include "plain_egl.hpp"

#include <EGL/eglext.h>

#include <cstdio>

namespace qvbench {

namespace {

// Gives the bool makers their false; returning fail() directly would turn its 1 into true.
bool refused(const char* program, const char* what) {
  fail(program, what);
  return false;
}

}  // namespace

// Fetching the two error codes also resets them, so the same error isn't printed again by a later
// call.
int fail(const char* program, const char* what) {
  std::fprintf(stderr, "%s: %s (EGL 0x%04X, GL 0x%04X)\n", program, what, eglGetError(), glGetError());
  return 1;
}

bool make_context(const char* program) {
  auto get_display = proc<PFNEGLGETPLATFORMDISPLAYEXTPROC>("eglGetPlatformDisplayEXT");
  if (!get_display) return refused(program, "no eglGetPlatformDisplayEXT");
  EGLDisplay dpy = get_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (dpy == EGL_NO_DISPLAY || !eglInitialize(dpy, nullptr, nullptr)) return refused(program, "no surfaceless display");
  eglBindAPI(EGL_OPENGL_ES_API);
  // A surface type of 0 asks for no surface support. Left out, it defaults to window support,
  // which could rule out every config of a surfaceless display.
  const EGLint config_attribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES_BIT, EGL_SURFACE_TYPE, 0, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  // eglChooseConfig also succeeds when nothing matches, hence the test of the count.
  if (!eglChooseConfig(dpy, config_attribs, &config, 1, &count) || count == 0)
    return refused(program, "no GL ES 1 config");
  const EGLint ctx_attribs[] = {EGL_CONTEXT_CLIENT_VERSION, 1, EGL_NONE};
  EGLContext ctx = eglCreateContext(dpy, config, EGL_NO_CONTEXT, ctx_attribs);
  if (ctx == EGL_NO_CONTEXT || !eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx))
    return refused(program, "no GL ES 1 context");
  return true;
}

bool make_framebuffer(const char* program, int width, int height, Framebuffer& out) {
  auto gen_fb = proc<PFNGLGENFRAMEBUFFERSOESPROC>("glGenFramebuffersOES");
  auto bind_fb = proc<PFNGLBINDFRAMEBUFFEROESPROC>("glBindFramebufferOES");
  auto gen_rb = proc<PFNGLGENRENDERBUFFERSOESPROC>("glGenRenderbuffersOES");
  auto bind_rb = proc<PFNGLBINDRENDERBUFFEROESPROC>("glBindRenderbufferOES");
  auto storage = proc<PFNGLRENDERBUFFERSTORAGEOESPROC>("glRenderbufferStorageOES");
  auto attach = proc<PFNGLFRAMEBUFFERRENDERBUFFEROESPROC>("glFramebufferRenderbufferOES");
  auto status = proc<PFNGLCHECKFRAMEBUFFERSTATUSOESPROC>("glCheckFramebufferStatusOES");
  if (!gen_fb || !bind_fb || !gen_rb || !bind_rb || !storage || !attach || !status)
    return refused(program, "no OES framebuffer objects");
  GLuint fb = 0, rb[2] = {0, 0};
  gen_fb(1, &fb);
  gen_rb(2, rb);
  bind_fb(GL_FRAMEBUFFER_OES, fb);
  // Storage is given to whichever renderbuffer is bound, so each is bound before it is sized:
  // rb[0] for colour, then rb[1] for depth.
  bind_rb(GL_RENDERBUFFER_OES, rb[0]);
  storage(GL_RENDERBUFFER_OES, GL_RGBA8_OES, width, height);
  attach(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES, rb[0]);
  bind_rb(GL_RENDERBUFFER_OES, rb[1]);
  storage(GL_RENDERBUFFER_OES, GL_DEPTH_COMPONENT16_OES, width, height);
  attach(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES, rb[1]);
  if (status(GL_FRAMEBUFFER_OES) != GL_FRAMEBUFFER_COMPLETE_OES) return refused(program, "incomplete framebuffer");
  // The values follow the field order of Framebuffer. The depth renderbuffer is the one still
  // bound here, so a caller that needs the colour one must bind it.
  out = {fb, rb[0], rb[1], bind_fb, bind_rb};
  return true;
}

}  // namespace qvbench

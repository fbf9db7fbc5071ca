// The floor for launching: the least a program can do to show one frame the way the application
// does. A surfaceless EGL GL ES 1.1 context, a 320x480 framebuffer object (RGBA8 colour, 16-bit
// depth), one lit, textured triangle (so the driver builds the same fixed-function pipeline), one
// read-back, and, with a path, that frame written as PNG with the same settings as the
// application's frames.
//   baseline_launch [FRAME.png]
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES/gl.h>
#include <GLES/glext.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int width = 320, height = 480;

int fail(const char* what) {
  std::fprintf(stderr, "baseline_launch: %s (EGL 0x%04X, GL 0x%04X)\n", what, eglGetError(), glGetError());
  return 1;
}

template <class F>
F proc(const char* name) {
  return reinterpret_cast<F>(eglGetProcAddress(name));
}

}  // namespace

int main(int argc, char** argv) {
  auto get_display = proc<PFNEGLGETPLATFORMDISPLAYEXTPROC>("eglGetPlatformDisplayEXT");
  if (!get_display) return fail("no eglGetPlatformDisplayEXT");
  EGLDisplay dpy = get_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (dpy == EGL_NO_DISPLAY || !eglInitialize(dpy, nullptr, nullptr)) return fail("no surfaceless display");
  eglBindAPI(EGL_OPENGL_ES_API);
  const EGLint config_attribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES_BIT, EGL_SURFACE_TYPE, 0, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  if (!eglChooseConfig(dpy, config_attribs, &config, 1, &count) || count == 0) return fail("no GL ES 1 config");
  const EGLint ctx_attribs[] = {EGL_CONTEXT_CLIENT_VERSION, 1, EGL_NONE};
  EGLContext ctx = eglCreateContext(dpy, config, EGL_NO_CONTEXT, ctx_attribs);
  if (ctx == EGL_NO_CONTEXT || !eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx))
    return fail("no GL ES 1 context");

  auto gen_fb = proc<PFNGLGENFRAMEBUFFERSOESPROC>("glGenFramebuffersOES");
  auto bind_fb = proc<PFNGLBINDFRAMEBUFFEROESPROC>("glBindFramebufferOES");
  auto gen_rb = proc<PFNGLGENRENDERBUFFERSOESPROC>("glGenRenderbuffersOES");
  auto bind_rb = proc<PFNGLBINDRENDERBUFFEROESPROC>("glBindRenderbufferOES");
  auto storage = proc<PFNGLRENDERBUFFERSTORAGEOESPROC>("glRenderbufferStorageOES");
  auto attach = proc<PFNGLFRAMEBUFFERRENDERBUFFEROESPROC>("glFramebufferRenderbufferOES");
  auto status = proc<PFNGLCHECKFRAMEBUFFERSTATUSOESPROC>("glCheckFramebufferStatusOES");
  if (!gen_fb || !bind_fb || !gen_rb || !bind_rb || !storage || !attach || !status)
    return fail("no OES framebuffer objects");
  GLuint fb = 0, rb[2] = {0, 0};
  gen_fb(1, &fb);
  gen_rb(2, rb);
  bind_fb(GL_FRAMEBUFFER_OES, fb);
  bind_rb(GL_RENDERBUFFER_OES, rb[0]);
  storage(GL_RENDERBUFFER_OES, GL_RGBA8_OES, width, height);
  attach(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES, rb[0]);
  bind_rb(GL_RENDERBUFFER_OES, rb[1]);
  storage(GL_RENDERBUFFER_OES, GL_DEPTH_COMPONENT16_OES, width, height);
  attach(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES, rb[1]);
  if (status(GL_FRAMEBUFFER_OES) != GL_FRAMEBUFFER_COMPLETE_OES) return fail("incomplete framebuffer");

  // A small checker texture, modulated by the lit colour.
  GLubyte texels[8 * 8 * 4];
  for (int i = 0; i < 64; ++i) {
    const GLubyte v = ((i / 8 + i % 8) & 1) ? 255 : 64;
    texels[i * 4] = v;
    texels[i * 4 + 1] = v;
    texels[i * 4 + 2] = v;
    texels[i * 4 + 3] = 255;
  }
  GLuint tex = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  const GLfloat position[] = {1.0f, 1.0f, 2.0f, 0.0f};
  glLightfv(GL_LIGHT0, GL_POSITION, position);

  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustumf(-0.01f, 0.01f, -0.015f, 0.015f, 0.01f, 100.0f);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(0.0f, 0.0f, -3.0f);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  const GLfloat vertices[] = {-1.0f, -1.0f, 0.0f, 1.0f, -1.0f, 0.0f, 0.0f, 1.0f, 0.0f};
  const GLfloat normals[] = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f};
  const GLfloat coords[] = {0.0f, 0.0f, 1.0f, 0.0f, 0.5f, 1.0f};
  const GLubyte indices[] = {0, 1, 2};
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, vertices);
  glNormalPointer(GL_FLOAT, 0, normals);
  glTexCoordPointer(2, GL_FLOAT, 0, coords);
  glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_BYTE, indices);

  std::vector<GLubyte> pixels(static_cast<std::size_t>(width) * height * 4);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  if (glGetError() != GL_NO_ERROR) return fail("drawing failed");
  // The middle of the triangle is lit and textured, not the clear colour.
  const GLubyte* mid = &pixels[(static_cast<std::size_t>(height / 2) * width + width / 2) * 4];
  if (mid[0] == 0 && mid[1] == 0 && mid[2] == 0) return fail("the triangle was not drawn");

  if (argc > 1) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGBA;
#ifdef PNG_IMAGE_FLAG_FAST
    image.flags = PNG_IMAGE_FLAG_FAST;
#endif
    // A negative stride: the buffer holds its rows bottom first, as GL reads them.
    if (!png_image_write_to_file(&image, argv[1], 0, pixels.data(), -width * 4,
                                 nullptr)) {
      std::fprintf(stderr, "baseline_launch: %s: %s\n", argv[1], image.message);
      return 1;
    }
  }
  // No teardown: the application ends with its context alive too.
  return 0;
}

// The floor for headless throughput: the weekday frame's GL calls made straight to GL, each frame
// read back once, as a program without the controller, the wrapper and the host would do it. The
// icosahedron's own model data and a texture of the caption atlas's size are used.
//   baseline_frames FRAMES [WIDTHxHEIGHT]
// Prints "frames N seconds S fps F", timed from the first read-back to the last, as the
// application's frame log times its presented frames.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES/gl.h>
#include <GLES/glext.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "scene/Icosamodel.hpp"

namespace {

int fail(const char* what) {
  std::fprintf(stderr, "baseline_frames: %s (EGL 0x%04X, GL 0x%04X)\n", what, eglGetError(), glGetError());
  return 1;
}

template <class F>
F proc(const char* name) {
  return reinterpret_cast<F>(eglGetProcAddress(name));
}

}  // namespace

int main(int argc, char** argv) {
  const long frames = argc > 1 ? std::atol(argv[1]) : 2000;
  int width = 320, height = 480;
  if (argc > 2 && std::sscanf(argv[2], "%dx%d", &width, &height) != 2) return fail("size: expected WxH");
  if (frames < 2 || width < 1 || height < 1) return fail("expected at least two frames and a size");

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

  // The layout's shared state and the face atlas, 512 x 256.
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  std::vector<GLubyte> atlas(512 * 256 * 4);
  for (std::size_t i = 0; i < atlas.size(); ++i) atlas[i] = static_cast<GLubyte>((i * 7) & 0xFF);
  GLuint tex = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 512, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, atlas.data());
  glViewport(0, 0, width, height);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  // Light preset 0, applied once as the controller's cache does.
  const GLfloat ambient[] = {0.3f, 0.3f, 0.3f, 1.0f}, diffuse[] = {0.6f, 0.6f, 0.6f, 1.0f},
                specular[] = {0.5f, 0.5f, 0.5f, 1.0f}, position[] = {10.0f, 10.0f, 10.0f, 1.0f},
                direction[] = {-1.0f, -1.0f, -1.0f}, mat[] = {1.0f, 1.0f, 1.0f, 1.0f},
                mat_specular[] = {0.3f, 0.3f, 0.3f, 1.0f};
  glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
  glLightfv(GL_LIGHT0, GL_SPECULAR, specular);
  glLightfv(GL_LIGHT0, GL_POSITION, position);
  glLightfv(GL_LIGHT0, GL_SPOT_DIRECTION, direction);
  glLightf(GL_LIGHT0, GL_SPOT_CUTOFF, 20.0f);
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, mat);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, mat_specular);
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 30.0f);

  qv::Icosamodel::init();
  const void* vertices = qv::Icosamodel::vertices.data();
  const void* normals = qv::Icosamodel::normals.data();
  const void* coords = qv::Icosamodel::tex_coords.data();
  const void* indices = qv::Icosamodel::indices.data();

  std::vector<GLubyte> pixels(static_cast<std::size_t>(width) * height * 4);
  const double t = 0.01 * std::tan(std::atan(1.0) / 2.0), r = static_cast<double>(height) / width;
  using clock = std::chrono::steady_clock;
  clock::time_point first, last;
  for (long n = 0; n < frames; ++n) {
    bind_fb(GL_FRAMEBUFFER_OES, fb);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustumf(static_cast<GLfloat>(-t), static_cast<GLfloat>(t), static_cast<GLfloat>(-t * r),
               static_cast<GLfloat>(t * r), 0.01f, 1000.0f);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -3.0f);
    const double k = static_cast<double>(n) * 0.0031415926535897933;
    glRotatef(static_cast<GLfloat>(-2.0 * static_cast<double>(n)), static_cast<GLfloat>(0.2 * std::cos(k)), 1.0f,
              static_cast<GLfloat>(0.2 * std::sin(k)));
    glRotatef(58.282525588538995f, 1.0f, 0.0f, 0.0f);
    glEnable(GL_TEXTURE_2D);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, vertices);
    glNormalPointer(GL_FLOAT, 0, normals);
    glTexCoordPointer(2, GL_FLOAT, 0, coords);
    glDrawElements(GL_TRIANGLES, 60, GL_UNSIGNED_BYTE, indices);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    bind_rb(GL_RENDERBUFFER_OES, rb[0]);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    (n == 0 ? first : last) = clock::now();
  }
  if (glGetError() != GL_NO_ERROR) return fail("drawing failed");
  const double seconds = std::chrono::duration<double>(last - first).count();
  std::printf("frames %ld seconds %.6f fps %.2f\n", frames, seconds, static_cast<double>(frames - 1) / seconds);
  return 0;
}

// The floor for headless throughput: the weekday frame's GL calls made straight to GL, each frame
// read back once, as a program without the controller, the wrapper and the host would do it. The
// icosahedron's own model data and a texture of the caption atlas's size are used.
//   baseline_frames FRAMES [WIDTHxHEIGHT]
// Prints "frames N seconds S fps F", timed from the first read-back to the last, as the
// application's frame log times its presented frames.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "plain_egl.hpp"
#include "scene/Icosamodel.hpp"
#include "scene_calls.hpp"

namespace {

int fail(const char* what) { return qvbench::fail("baseline_frames", what); }

}  // namespace

int main(int argc, char** argv) {
  const long frames = argc > 1 ? std::atol(argv[1]) : 2000;
  int width = 320, height = 480;
  if (argc > 2 && std::sscanf(argv[2], "%dx%d", &width, &height) != 2) return fail("size: expected WxH");
  if (frames < 2 || width < 1 || height < 1) return fail("expected at least two frames and a size");

  qvbench::Framebuffer fb;
  if (!qvbench::make_context("baseline_frames") || !qvbench::make_framebuffer("baseline_frames", width, height, fb))
    return 1;

  // The layout's shared state and the face atlas, 512 x 256.
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  GLuint tex = 0;
  glGenTextures(1, &tex);
  qvbench::upload_texture(tex, 512, 256);
  glViewport(0, 0, width, height);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  // Light preset 0, applied once as the controller's cache does.
  const GLfloat white[] = {1.0f, 1.0f, 1.0f, 1.0f};
  qvbench::spot_light(0.5f, white, 0.3f, 30.0f);

  qv::Icosamodel::init();
  const void* vertices = qv::Icosamodel::vertices.data();
  const void* normals = qv::Icosamodel::normals.data();
  const void* coords = qv::Icosamodel::tex_coords.data();
  const void* indices = qv::Icosamodel::indices.data();

  std::vector<GLubyte> pixels(static_cast<std::size_t>(width) * height * 4);
  using clock = std::chrono::steady_clock;
  clock::time_point first, last;
  for (long n = 0; n < frames; ++n) {
    fb.bind_framebuffer(GL_FRAMEBUFFER_OES, fb.framebuffer);
    qvbench::perspective(width, height);
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -3.0f);
    const double k = static_cast<double>(n) * 0.0031415926535897933;
    glRotatef(static_cast<GLfloat>(-2.0 * static_cast<double>(n)), static_cast<GLfloat>(0.2 * std::cos(k)), 1.0f,
              static_cast<GLfloat>(0.2 * std::sin(k)));
    glRotatef(58.282525588538995f, 1.0f, 0.0f, 0.0f);
    glEnable(GL_TEXTURE_2D);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    qvbench::draw_icosahedron(vertices, normals, coords, indices);
    fb.bind_renderbuffer(GL_RENDERBUFFER_OES, fb.color);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    (n == 0 ? first : last) = clock::now();
  }
  if (glGetError() != GL_NO_ERROR) return fail("drawing failed");
  const double seconds = std::chrono::duration<double>(last - first).count();
  std::printf("frames %ld seconds %.6f fps %.2f\n", frames, seconds, static_cast<double>(frames - 1) / seconds);
  return 0;
}

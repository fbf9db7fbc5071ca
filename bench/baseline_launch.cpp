// The floor for launching: the least a program can do to show one frame the way the application
// does. A surfaceless EGL GL ES 1.1 context, a framebuffer object of the frame's size in pixels
// (RGBA8 colour, 16-bit depth; 320x480 unless given), one lit, textured triangle (so the driver
// builds the same fixed-function pipeline), one read-back, and, with a path, that frame written
// as PNG with the same settings as the application's frames.
//   baseline_launch [FRAME.png [WIDTHxHEIGHT]]
#include <png.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "plain_egl.hpp"

namespace {

int fail(const char* what) { return qvbench::fail("baseline_launch", what); }

// "WIDTHxHEIGHT" in pixels, each 1 to 16384.
bool parse_size(const char* text, int& width, int& height) {
  char tail = 0;
  return std::sscanf(text, "%dx%d%c", &width, &height, &tail) == 2 && width >= 1 && height >= 1 && width <= 16384 &&
         height <= 16384;
}

}  // namespace

int main(int argc, char** argv) {
  int width = 320, height = 480;
  if (argc > 2 && !parse_size(argv[2], width, height)) {
    std::fprintf(stderr, "baseline_launch: bad size %s (WIDTHxHEIGHT in pixels)\n", argv[2]);
    return 64;
  }
  qvbench::Framebuffer fb;
  if (!qvbench::make_context("baseline_launch") || !qvbench::make_framebuffer("baseline_launch", width, height, fb))
    return 1;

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

  const auto w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
  std::vector<GLubyte> pixels(w * h * 4);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  if (glGetError() != GL_NO_ERROR) return fail("drawing failed");
  // The middle of the triangle is lit and textured, not the clear colour.
  const GLubyte* mid = &pixels[(h / 2 * w + w / 2) * 4];
  if (mid[0] == 0 && mid[1] == 0 && mid[2] == 0) return fail("the triangle was not drawn");

  if (argc > 1) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
#ifdef PNG_IMAGE_FLAG_FAST
    image.flags = PNG_IMAGE_FLAG_FAST;
#endif
    // A negative stride: the buffer holds its rows bottom first, as GL reads them.
    if (!png_image_write_to_file(&image, argv[1], 0, pixels.data(), -width * 4, nullptr)) {
      std::fprintf(stderr, "baseline_launch: %s: %s\n", argv[1], image.message);
      return 1;
    }
  }
  // No teardown: the application ends with its context alive too.
  return 0;
}

// The floor for launching: the least a program can do to show one frame the way the application
// does. A surfaceless EGL GL ES 1.1 context, a framebuffer object of the frame's size in pixels
// (RGBA8 colour, 16-bit depth; 320x480 unless given), one lit, textured triangle (so the driver
// builds the same fixed-function pipeline), one read-back, and, with a path, that frame written
// as PNG with the same settings as the application's frames. With a scene, it makes that scene's
// first-frame GL calls instead, straight to GL (its two textures of the same sizes, its states,
// its models' draws): the driver's own share of the scene's launch.
//   baseline_launch [FRAME.png [WIDTHxHEIGHT [weekday|weekend]]]
#include <png.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "plain_egl.hpp"
#include "scene/Icosamodel.hpp"
#include "scene/Teapotmodel.hpp"
#include "scene_calls.hpp"

namespace {

int fail(const char* what) { return qvbench::fail("baseline_launch", what); }

// "WIDTHxHEIGHT" in pixels, each 1 to 16384.
bool parse_size(const char* text, int& width, int& height) {
  char tail = 0;
  return std::sscanf(text, "%dx%d%c", &width, &height, &tail) == 2 && width >= 1 && height >= 1 && width <= 16384 &&
         height <= 16384;
}

void one_triangle(int width, int height) {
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
}

void weekday(int width, int height) {
  qv::Icosamodel::init();
  qvbench::perspective(width, height);
  glLoadIdentity();
  glTranslatef(0.0f, 0.0f, -3.0f);
  glRotatef(58.282525588538995f, 1.0f, 0.0f, 0.0f);
  glBindTexture(GL_TEXTURE_2D, 1);
  glEnable(GL_TEXTURE_2D);
  const GLfloat white[] = {1.0f, 1.0f, 1.0f, 1.0f};
  qvbench::spot_light(0.5f, white, 0.3f, 30.0f);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  qvbench::draw_icosahedron(qv::Icosamodel::vertices.data(), qv::Icosamodel::normals.data(),
                            qv::Icosamodel::tex_coords.data(), qv::Icosamodel::indices.data());
}

void weekend(int width, int height) {
  qv::Teapotmodel::init();
  qvbench::draw_weekend_square(float(width), float(height));
  qvbench::perspective(width, height);
  const GLfloat colour[] = {0.341f, 0.451f, 0.639f, 1.0f};
  qvbench::spot_light(0.8f, colour, 1.0f, 20.0f);
  qvbench::draw_teapot(0.0f, qv::Teapotmodel::vertices.data(), qv::Teapotmodel::normals.data(),
                       static_cast<const GLushort*>(qv::Teapotmodel::strips.data()),
                       static_cast<std::size_t>(qv::Raw::length(qv::Teapotmodel::strips)));
}

}  // namespace

int main(int argc, char** argv) {
  int width = 320, height = 480;
  if (argc > 2 && !parse_size(argv[2], width, height)) {
    std::fprintf(stderr, "baseline_launch: bad size %s (WIDTHxHEIGHT in pixels)\n", argv[2]);
    return 64;
  }
  const std::string scene = argc > 3 ? argv[3] : "";
  if (!scene.empty() && scene != "weekday" && scene != "weekend") {
    std::fprintf(stderr, "baseline_launch: bad scene %s (weekday or weekend)\n", argv[3]);
    return 64;
  }
  qvbench::Framebuffer fb;
  if (!qvbench::make_context("baseline_launch") || !qvbench::make_framebuffer("baseline_launch", width, height, fb))
    return 1;
  if (!scene.empty()) {
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    GLuint tex[2] = {};
    glGenTextures(2, tex);
    qvbench::upload_texture(tex[0], 512, 256);
    qvbench::upload_texture(tex[1], 512, 512);
    glViewport(0, 0, width, height);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    if (scene == "weekday")
      weekday(width, height);
    else
      weekend(width, height);
  } else {
    one_triangle(width, height);
  }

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

// The floor for launching: the least a program can do to show one frame the way the application
// does. A surfaceless EGL GL ES 1.1 context, a framebuffer object of the frame's size in pixels
// (RGBA8 colour, 16-bit depth; 320x480 unless given), one lit, textured triangle (so the driver
// builds the same fixed-function pipeline), one read-back, and, with a path, that frame written
// as PNG with the same settings as the application's frames. With a scene, it makes that scene's
// first-frame GL calls instead, straight to GL (its two textures of the same sizes, its states,
// its models' draws): the driver's own share of the scene's launch.
//   baseline_launch [FRAME.png [WIDTHxHEIGHT [weekday|weekend]]]
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "plain_egl.hpp"
#include "scene/Icosamodel.hpp"
#include "scene/Teapotmodel.hpp"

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

void upload(GLuint tex, int width, int height) {
  std::vector<GLubyte> texels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  for (std::size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<GLubyte>((i * 7) & 0xFF);
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
}

void perspective(int width, int height) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  const double t = 0.01 * std::tan(std::atan(1.0) / 2.0), a = double(height) / width;
  glFrustumf(GLfloat(-t), GLfloat(t), GLfloat(-t * a), GLfloat(t * a), 0.01f, 1000.0f);
  glMatrixMode(GL_MODELVIEW);
}

// The spot light of both scenes, with the scene's specular parts and material.
void light(GLfloat light_specular, const GLfloat* colour, GLfloat specular, GLfloat shininess) {
  const GLfloat ambient[] = {0.3f, 0.3f, 0.3f, 1.0f}, diffuse[] = {0.6f, 0.6f, 0.6f, 1.0f},
                spec[] = {light_specular, light_specular, light_specular, 1.0f},
                position[] = {10.0f, 10.0f, 10.0f, 1.0f}, direction[] = {-1.0f, -1.0f, -1.0f},
                mat_specular[] = {specular, specular, specular, 1.0f};
  glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
  glLightfv(GL_LIGHT0, GL_SPECULAR, spec);
  glLightfv(GL_LIGHT0, GL_POSITION, position);
  glLightfv(GL_LIGHT0, GL_SPOT_DIRECTION, direction);
  glLightf(GL_LIGHT0, GL_SPOT_CUTOFF, 20.0f);
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, colour);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, mat_specular);
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, shininess);
}

void weekday(int width, int height) {
  qv::Icosamodel::init();
  perspective(width, height);
  glLoadIdentity();
  glTranslatef(0.0f, 0.0f, -3.0f);
  glRotatef(58.282525588538995f, 1.0f, 0.0f, 0.0f);
  glBindTexture(GL_TEXTURE_2D, 1);
  glEnable(GL_TEXTURE_2D);
  const GLfloat white[] = {1.0f, 1.0f, 1.0f, 1.0f};
  light(0.5f, white, 0.3f, 30.0f);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glTexCoordPointer(2, GL_FLOAT, 0, qv::Icosamodel::tex_coords.data());
  glNormalPointer(GL_FLOAT, 0, qv::Icosamodel::normals.data());
  glVertexPointer(3, GL_FLOAT, 0, qv::Icosamodel::vertices.data());
  glDrawElements(GL_TRIANGLES, 60, GL_UNSIGNED_BYTE, qv::Icosamodel::indices.data());
}

void weekend(int width, int height) {
  qv::Teapotmodel::init();
  const float w = float(width), h = float(height);
  glClearColor(0.757f, 0.376f, 0.227f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glDisable(GL_LIGHTING);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrthof(0, w, 0, h, -w / 2, w / 2);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  const GLfloat st[8] = {0, 0, 0, 1, 1, 1, 1, 0};
  const float z = 1 - w / 2, s = (w > h ? w : h) / 25;
  const float x0 = w > h ? (w - h) / 2 + s : s, y0 = w > h ? s : (h - w) / 2 + s;
  const float side = (w > h ? h : w) - 2 * s;
  const GLfloat xyz[12] = {x0, y0, z, x0, y0 + side, z, x0 + side, y0 + side, z, x0 + side, y0, z};
  glEnable(GL_TEXTURE_2D);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glEnableClientState(GL_VERTEX_ARRAY);
  glTexCoordPointer(2, GL_FLOAT, 0, st);
  glVertexPointer(3, GL_FLOAT, 0, xyz);
  glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_LIGHTING);
  perspective(width, height);
  const GLfloat colour[] = {0.341f, 0.451f, 0.639f, 1.0f};
  light(0.8f, colour, 1.0f, 20.0f);
  glClear(GL_DEPTH_BUFFER_BIT);
  glLoadIdentity();
  glTranslatef(0.0f, -0.25f, -1.1f);
  glScalef(2.5f, 2.5f, 2.5f);
  glTranslatef(0.0f, 0.04f, 0.0f);
  glRotatef(30.0f, 1.0f, 0.0f, 0.0f);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, qv::Teapotmodel::vertices.data());
  glNormalPointer(GL_FLOAT, 0, qv::Teapotmodel::normals.data());
  const auto* strips = static_cast<const GLushort*>(qv::Teapotmodel::strips.data());
  for (std::int64_t p = 0; p < qv::Raw::length(qv::Teapotmodel::strips); p += strips[p] + 1)
    glDrawElements(GL_TRIANGLE_STRIP, strips[p], GL_UNSIGNED_SHORT, strips + p + 1);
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
    upload(tex[0], 512, 256);
    upload(tex[1], 512, 512);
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

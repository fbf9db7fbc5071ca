/*
 * Issues fixed-function GL ES calls for textures, projection, light and the scenes' shapes, and
 * needs a current context throughout. State carries over from call to call: perspective() leaves
 * the modelview matrix selected, which draw_teapot() relies on when it loads its own placement.
 * draw_weekend_square() leaves an orthographic projection behind, so perspective() has to run
 * again before the teapot is drawn over the square.
 */
#include "scene_calls.hpp"

#include <cmath>
#include <vector>

namespace qvbench {

void upload_texture(GLuint texture, int width, int height) {
  std::vector<GLubyte> texels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  // The pattern repeats every 256 bytes, or 64 texels: byte 36 is 252, and byte 37 wraps from 259
  // to 3.
  for (std::size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<GLubyte>((i * 7) & 0xFF);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // The default minifying filter reads mipmaps. Only level 0 is uploaded, so the texture would
  // count as incomplete without this line.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
}

void perspective(double width, double height) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  const double t = 0.01 * std::tan(std::atan(1.0) / 2.0), a = height / width;
  glFrustumf(GLfloat(-t), GLfloat(t), GLfloat(-t * a), GLfloat(t * a), 0.01f, 1000.0f);
  glMatrixMode(GL_MODELVIEW);
}

// GL transforms the position and direction by the modelview matrix in force at this call, so what
// is loaded beforehand decides where the light stands. Under the identity it shines from (10, 10,
// 10) towards the origin. Lighting and light 0 are not enabled here, and colour must point to four
// floats.
void spot_light(GLfloat light_specular, const GLfloat* colour, GLfloat material_specular, GLfloat shininess) {
  const GLfloat ambient[] = {0.3f, 0.3f, 0.3f, 1.0f}, diffuse[] = {0.6f, 0.6f, 0.6f, 1.0f},
                highlight[] = {light_specular, light_specular, light_specular, 1.0f},
                position[] = {10.0f, 10.0f, 10.0f, 1.0f}, direction[] = {-1.0f, -1.0f, -1.0f},
                shine[] = {material_specular, material_specular, material_specular, 1.0f};
  glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
  glLightfv(GL_LIGHT0, GL_SPECULAR, highlight);
  glLightfv(GL_LIGHT0, GL_POSITION, position);
  glLightfv(GL_LIGHT0, GL_SPOT_DIRECTION, direction);
  glLightf(GL_LIGHT0, GL_SPOT_CUTOFF, 20.0f);
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, colour);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, shine);
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, shininess);
}

void draw_icosahedron(const void* vertices, const void* normals, const void* tex_coords, const void* indices) {
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glTexCoordPointer(2, GL_FLOAT, 0, tex_coords);
  glNormalPointer(GL_FLOAT, 0, normals);
  glVertexPointer(3, GL_FLOAT, 0, vertices);
  // The indices are single bytes, and 60 of them make 20 triangles.
  glDrawElements(GL_TRIANGLES, 60, GL_UNSIGNED_BYTE, indices);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

void draw_weekend_square(float w, float h) {
  glClearColor(0.757f, 0.376f, 0.227f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glDisable(GL_LIGHTING);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrthof(0, w, 0, h, -w / 2, w / 2);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  const GLfloat st[8] = {0, 0, 0, 1, 1, 1, 1, 0};
  // Puts the square one unit in front of the far plane: for w = 320, z is -159 and the plane lies
  // at -160. The margin s is a 25th of the longer side.
  const float z = 1 - w / 2, s = (w > h ? w : h) / 25;
  // Centres the square along the longer side. For 320x480, s is 19.2, x0 is 19.2, y0 is 80 + 19.2
  // = 99.2 and the side is 281.6, which leaves 99.2 above as well.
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
}

void draw_teapot(GLfloat spin, const void* vertices, const void* normals, const GLushort* strips, std::size_t length) {
  // Only depth is cleared, so the colours already drawn stay as the backdrop and can't hide the
  // teapot.
  glClear(GL_DEPTH_BUFFER_BIT);
  glLoadIdentity();
  glTranslatef(0.0f, -0.25f, -1.1f);
  glScalef(2.5f, 2.5f, 2.5f);
  glTranslatef(0.0f, 0.04f, 0.0f);
  // Vertices meet these transforms in reverse order: the spin about the teapot's own axis comes
  // first, then the tilt of 30 degrees, the lift, the scaling and the move away from the eye.
  glRotatef(30.0f, 1.0f, 0.0f, 0.0f);
  glRotatef(spin, 0.0f, 1.0f, 0.0f);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, vertices);
  glNormalPointer(GL_FLOAT, 0, normals);
  // p stands on a strip's count, and its indices start one further on. A count of 3 at p = 0 draws
  // entries 1 to 3 and moves p to 4, the next count.
  for (std::size_t p = 0; p < length; p += strips[p] + 1u)
    glDrawElements(GL_TRIANGLE_STRIP, strips[p], GL_UNSIGNED_SHORT, strips + p + 1);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
}

}  // namespace qvbench

/*
 * Sends light, material, light-model and fog settings to GL through the shared gl entry. Light and
 * material overloads meet in two templates that spread the value over four floats, translate the
 * tags and make one vector call. The light_model and fog overloads choose their GL parameter
 * themselves and return without a call for a name they do not handle.
 */
#include "graphics/GlLight.hpp"

#include "graphics/gl_entry.hpp"

namespace qv::GlLight {

using gl_entry::gl;

namespace {

// GL numbers its lights consecutively, so n = 3 gives GL_LIGHT3.
GLenum light_number(int n) {
  if (n < 0 || n >= kMaxLights) throw Invalid_argument("Gl.light");
  return static_cast<GLenum>(GL_LIGHT0 + n);
}

// GL reads as many values as the name takes; four floats are always there to read.
struct Floats {
  GLfloat v[4];
};
// Components left out become 0: a spot_cutoff of 20.0 is sent as {20, 0, 0, 0}, of which GL reads
// the first.
Floats floats(double a, double b = 0.0, double c = 0.0, double d = 0.0) {
  return {{static_cast<GLfloat>(a), static_cast<GLfloat>(b), static_cast<GLfloat>(c), static_cast<GLfloat>(d)}};
}
Floats floats(const Gl::Vec3& p) { return floats(p.x, p.y, p.z); }
Floats floats(const Gl::Vec4& p) { return floats(p.v[0], p.v[1], p.v[2], p.v[3]); }

template <class V>
void light_fv(int n, Tag name, const V& value) {
  // Checked before the tag is translated, so a call with both wrong raises Invalid_argument.
  const GLenum l = light_number(n);
  const Floats f = floats(value);
  gl.Lightfv(l, translate(name), f.v);
}

template <class V>
void material_fv(Tag face, Tag name, const V& value) {
  const Floats f = floats(value);
  gl.Materialfv(translate(face), translate(name), f.v);
}

}  // namespace

void light(int n, Tag name, double value) { light_fv(n, name, value); }
void light(int n, Tag name, const Gl::Vec3& value) { light_fv(n, name, value); }
void light(int n, Tag name, const Gl::Vec4& value) { light_fv(n, name, value); }

void material(Tag face, Tag name, double value) { material_fv(face, name, value); }
void material(Tag face, Tag name, const Gl::Vec4& value) { material_fv(face, name, value); }

void light_model(Tag name, const Gl::Vec4& value) {
  // translate would turn ambient into GL_AMBIENT, which is the light and material parameter, so
  // the light-model constant is written out below.
  if (name != Tag::ambient) return;
  const Floats f = floats(value);
  gl.LightModelfv(GL_LIGHT_MODEL_AMBIENT, f.v);
}

void light_model(Tag name, bool value) {
  if (name == Tag::two_side) gl.LightModelf(GL_LIGHT_MODEL_TWO_SIDE, value ? 1.0f : 0.0f);
}

void fog(Tag name, Tag value) {
  // The mode constant travels as a float; GL enum values are small enough to convert exactly.
  if (name == Tag::mode) gl.Fogf(GL_FOG_MODE, static_cast<GLfloat>(translate(value)));
}

void fog(Tag name, double value) {
  GLenum pname;
  switch (name) {
    case Tag::density: pname = GL_FOG_DENSITY; break;
    case Tag::start: pname = GL_FOG_START; break;
    case Tag::End: pname = GL_FOG_END; break;
    default: return;
  }
  gl.Fogf(pname, static_cast<GLfloat>(value));
}

void fog(Tag name, const Gl::Vec4& value) {
  if (name != Tag::color) return;
  const Floats f = floats(value);
  gl.Fogfv(GL_FOG_COLOR, f.v);
}

}  // namespace qv::GlLight

// Lights, materials, the light model and fog. A (parameter name, value) pair is passed as a tag
// followed by its value: a double, a Gl::Vec3 {x, y, z} or a Gl::Vec4 {r, g, b, a}.
#pragma once

#include "graphics/Gl.hpp"

namespace qv::GlLight {

// Lights the wrapper accepts: light0 .. light7, all that GL ES 1.1 guarantees.
inline constexpr int kMaxLights = 8;

// glLightfv(GL_LIGHT0 + n, GL(name), values). Four values for ambient, diffuse, specular,
// position; three for spot_direction; one for spot_exponent, spot_cutoff and the three
// attenuations. n outside 0 .. kMaxLights - 1 raises Invalid_argument("Gl.light").
//   GlLight::light(0, Tag::ambient, {0.3, 0.3, 0.3, 1.0});
//   GlLight::light(0, Tag::spot_direction, {-1.0, -1.0, -1.0});
//   GlLight::light(0, Tag::spot_cutoff, 20.0);
void light(int n, Tag name, double value);
void light(int n, Tag name, const Gl::Vec3& value);
void light(int n, Tag name, const Gl::Vec4& value);

// glMaterialfv(GL(face), GL(name), values); face front, back or both. One value for shininess;
// four for ambient, diffuse, specular, emission, ambient_and_diffuse.
//   GlLight::material(Tag::both, Tag::shininess, 30.0);
void material(Tag face, Tag name, double value);
void material(Tag face, Tag name, const Gl::Vec4& value);

// (ambient, four values) → glLightModelfv(GL_LIGHT_MODEL_AMBIENT); (two_side, flag) →
// glLightModelf(GL_LIGHT_MODEL_TWO_SIDE, 1 or 0). Any other pair makes no call.
void light_model(Tag name, const Gl::Vec4& value);
void light_model(Tag name, bool value);

// (mode, name) → glFogf(GL_FOG_MODE, GL(name)); (density | start | End, double) → glFogf;
// (color, four values) → glFogfv(GL_FOG_COLOR). Any other pair makes no call.
void fog(Tag name, Tag value);
void fog(Tag name, double value);
void fog(Tag name, const Gl::Vec4& value);

}  // namespace qv::GlLight

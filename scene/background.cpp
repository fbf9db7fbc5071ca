// The projections, the two light presets and the weekend view's emblem square.
#include <array>
#include <cmath>

#include "controller/Quorctlr.hpp"
#include "graphics/Gl.hpp"
#include "graphics/GlArray.hpp"
#include "graphics/GlLight.hpp"
#include "graphics/GlMat.hpp"
#include "scene/models.hpp"

namespace qv {

void Quorctlr::perspective() {
  const double w = backing_width, h = backing_height;
  GlMat::mode(Tag::projection);
  GlMat::load_identity();
  const double fov = std::atan(1.0);
  const double near_val = 0.01;
  const double far_val = 1000.0;
  const double t = near_val * std::tan(fov / 2.0);
  const double r = h / w;
  GlMat::frustum({-t, t}, {-t * r, t * r}, {near_val, far_val});
  GlMat::mode(Tag::modelview);
}

// One unit is one pixel, with the origin at the bottom left. Depth is symmetric about zero: at
// width 320, z from -160 to 160 is visible.
void Quorctlr::orthographic() {
  const double w = backing_width, h = backing_height;
  GlMat::mode(Tag::projection);
  GlMat::load_identity();
  GlMat::ortho({0.0, w}, {0.0, h}, {-w / 2.0, w / 2.0});
  GlMat::mode(Tag::modelview);
}

namespace {

// One column of the preset table; the rows are applied in this order.
struct Preset {
  Gl::Vec4 light_specular;
  Gl::Vec4 material_ambient_and_diffuse;
  Gl::Vec4 material_specular;
  double material_shininess;
};

// Frees a temporary static buffer that an error left behind; the normal path frees it itself.
struct Temporary {
  // A reference, so the destructor sees the state of the caller's own buffer when the scope ends.
  Raw::Buffer& b;
  ~Temporary() {
    if (b.is_static()) Raw::free_static(b);
  }
};

const Preset kPresets[2] = {
    {{0.5, 0.5, 0.5, 1.0}, {1.0, 1.0, 1.0, 1.0}, {0.3, 0.3, 0.3, 1.0}, 30.0},
    {{0.8, 0.8, 0.8, 1.0}, {0.341, 0.451, 0.639, 1.0}, {1.0, 1.0, 1.0, 1.0}, 20.0},
};

}  // namespace

// Does its GL calls only when the preset changes; a number other than 0 or 1 leaves the lights and
// curLighting as they are.
void Quorctlr::lighting(int preset) {
  if (preset == curLighting) return;
  if (preset != 0 && preset != 1) return;
  const Preset& p = kPresets[preset];
  GlLight::light(0, Tag::ambient, {0.3, 0.3, 0.3, 1.0});
  GlLight::light(0, Tag::diffuse, {0.6, 0.6, 0.6, 1.0});
  GlLight::light(0, Tag::specular, p.light_specular);
  // GL transforms the position and the spot direction by the modelview matrix current at the call,
  // so the caller's matrix decides where the light lands. Under the identity, the spot points from
  // (10, 10, 10) at the origin.
  GlLight::light(0, Tag::position, {10.0, 10.0, 10.0, 1.0});
  GlLight::light(0, Tag::spot_direction, Gl::Vec3{-1.0, -1.0, -1.0});
  GlLight::light(0, Tag::spot_cutoff, 20.0);
  GlLight::material(Tag::both, Tag::ambient_and_diffuse, p.material_ambient_and_diffuse);
  GlLight::material(Tag::both, Tag::specular, p.material_specular);
  GlLight::material(Tag::both, Tag::shininess, p.material_shininess);
  curLighting = preset;
}

// Leaves the orthographic projection and an identity modelview in place, with lighting on and
// texturing off, so a caller drawing in perspective must set its projection again.
void Quorctlr::draw_background() {
  const double w = backing_width, h = backing_height;
  Gl::disable(Tag::lighting);
  orthographic();
  GlMat::load_identity();
  texbind(1);
  static constexpr std::array<double, 8> corners{0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 1.0, 0.0};
  Raw::Buffer texcoords = create(corners);
  Temporary texcoords_guard{texcoords};
  // One unit in front of the far plane: at width 320 this is -159, where the range ends at -160.
  // On the plane itself, rounding could clip the square.
  const double z = 1.0 + (-w) / 2.0;
  double s, x0, y0, side;
  // The margin is a 25th of the longer side, and the square is centred along that side. At 480 by
  // 320, s is 19.2, x0 is 99.2, y0 is 19.2 and side is 281.6. Equal sides take the second branch,
  // where both offsets are just s.
  if (w > h) {
    s = w / 25.0;
    x0 = (w - h) / 2.0 + s;
    y0 = s;
    side = h - 2.0 * s;
  } else {
    s = h / 25.0;
    x0 = s;
    y0 = (h - w) / 2.0 + s;
    side = w - 2.0 * s;
  }
  // Same corner order as the texture coordinates: bottom left, top left, top right, bottom right.
  // The fan needs them in this order around the square.
  const std::array<double, 12> square{x0, y0, z, x0, y0 + side, z, x0 + side, y0 + side, z, x0 + side, y0, z};
  Raw::Buffer vertices = create(square);
  Temporary vertices_guard{vertices};
  Gl::enable(Tag::texture_2d);
  GlArray::enable(Tag::texture_coord);
  GlArray::tex_coord(Tag::two, texcoords);
  GlArray::enable(Tag::vertex);
  GlArray::vertex(Tag::three, vertices);
  GlArray::draw_arrays(Tag::triangle_fan, 0, 4);
  GlArray::disable(Tag::vertex);
  GlArray::disable(Tag::texture_coord);
  Gl::disable(Tag::texture_2d);
  // GL has read the client arrays during the draw, so both may go now.
  Raw::free_static(vertices);
  Raw::free_static(texcoords);
  Gl::enable(Tag::lighting);
}

}  // namespace qv

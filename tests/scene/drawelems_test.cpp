/*
 * Checks drawelems twice over: by the GL calls it records and by the pixels it leaves in an
 * offscreen target. The fixture builds the teapot's buffers and points GL's vertex and normal
 * arrays at them, so a test has only to pass a start offset into the strip buffer. That buffer
 * holds runs of a count followed by that many record numbers.
 */
#include <GLES/gl.h>
#include <gtest/gtest.h>

#include "graphics/Gl.hpp"
#include "graphics/GlArray.hpp"
#include "graphics/GlClear.hpp"
#include "graphics/GlLight.hpp"
#include "graphics/GlMat.hpp"
#include "scene/Teapotmodel.hpp"
#include "scene/models.hpp"
#include "support/gl_fixture.hpp"

using namespace qv;

namespace {

class Drawelems : public qvtest::GlTest {
protected:
  void SetUp() override {
    qvtest::GlTest::SetUp();
    Teapotmodel::init();
    // drawelems sends only draw calls, so the arrays have to be enabled and pointed at the model
    // beforehand.
    GlArray::enable(Tag::vertex);
    GlArray::enable(Tag::normal);
    GlArray::vertex(Tag::three, Teapotmodel::vertices);
    GlArray::normal(Teapotmodel::normals);
  }
  void TearDown() override {
    GlArray::disable(Tag::vertex);
    GlArray::disable(Tag::normal);
  }
};

}  // namespace

TEST_F(Drawelems, OneStripDrawPerStripStraightOutOfTheIndexBuffer) {
  qvtest::Offscreen target(64, 64);
  qvtest::GlRecorder rec;
  drawelems(0);
  const auto draws = rec.calls_of("glDrawElements");
  ASSERT_FALSE(draws.empty());
  // Equal sizes mean that drawelems made no GL call other than its draws.
  EXPECT_EQ(draws.size(), rec.calls().size());

  const Raw::Buffer& strips = Teapotmodel::strips;
  const auto* base = static_cast<const std::uint16_t*>(strips.data());
  // Position of the current strip's count. A count of 5 at 0 puts the indices at 1 to 5 and the
  // next count at 6.
  std::int64_t p = 0;
  for (const auto& call : draws) {
    // Stops before reading a count past the end if there are more draws than strips.
    ASSERT_LT(p, Raw::length(strips));
    const auto n = Raw::get(strips, p);
    EXPECT_EQ(call.args[0], GL_TRIANGLE_STRIP);
    EXPECT_EQ(call.args[1], n);
    EXPECT_EQ(call.args[2], GL_UNSIGNED_SHORT);
    // The pointer must lie inside the model's own buffer, just past the count, so no indices were
    // copied.
    EXPECT_EQ(call.pointer, base + p + 1) << "strip at " << p;
    p += n + 1;
  }
  // Landing on the length shows that no strip was left undrawn.
  EXPECT_EQ(p, Raw::length(strips));
  EXPECT_EQ(Gl::get_error(), Tag::no_error);
}

TEST_F(Drawelems, StartedAtTheEndDrawsNothing) {
  qvtest::GlRecorder rec;
  drawelems(Raw::length(Teapotmodel::strips));
  EXPECT_TRUE(rec.calls().empty());
}

TEST_F(Drawelems, LitTeapotShowsItsFrontWithBackFacesCulled) {
  // Seen from +z with the light behind the viewer, an outward-facing body is lit near full
  // strength; inside-out patches would be culled away or drawn dark.
  qvtest::Offscreen target(200, 200);
  GlClear::color(0, 0, 0, 1);
  GlClear::clear({Tag::color, Tag::depth});
  Gl::enable(Tag::depth_test);
  Gl::enable(Tag::cull_face);
  Gl::enable(Tag::lighting);
  Gl::enable(Tag::light0);
  // With w = 0 the light is directional, shining from +z. GL transforms it by the modelview matrix
  // current at this call, not by the one loaded below.
  GlLight::light(0, Tag::position, Gl::Vec4{0, 0, 1, 0});
  // GL's own light and material: a test before this one may have left a preset's spotlight.
  GlLight::light(0, Tag::ambient, Gl::Vec4{0, 0, 0, 1});
  GlLight::light(0, Tag::diffuse, Gl::Vec4{1, 1, 1, 1});
  GlLight::light(0, Tag::specular, Gl::Vec4{1, 1, 1, 1});
  GlLight::light(0, Tag::spot_cutoff, 180.0);
  GlLight::material(Tag::both, Tag::ambient, Gl::Vec4{0.2, 0.2, 0.2, 1});
  GlLight::material(Tag::both, Tag::diffuse, Gl::Vec4{0.8, 0.8, 0.8, 1});
  GlLight::material(Tag::both, Tag::specular, Gl::Vec4{0, 0, 0, 1});
  GlLight::material(Tag::both, Tag::shininess, 0.0);
  GlMat::mode(Tag::projection);
  GlMat::load_identity();
  GlMat::ortho({-0.18, 0.18}, {-0.18, 0.18}, {-1, 1});
  GlMat::mode(Tag::modelview);
  GlMat::load_identity();
  // The model stands on y = 0 and is about 0.15 high, so this centres it in the view.
  GlMat::translate(0, -0.075, 0);
  drawelems(0);

  const std::uint32_t centre = target.pixel(100, 100), corner = target.pixel(5, 5);
  EXPECT_EQ(corner, 0x000000FFu);
  // Red is the top byte. Diffuse light alone gives 0.8 * 255 = 204 on a surface facing the viewer,
  // against a limit of 0xB0 = 176.
  EXPECT_GT(centre >> 24, 0xB0u) << std::hex << centre;
  Gl::disable(Tag::cull_face);
  Gl::disable(Tag::lighting);
  Gl::disable(Tag::light0);
  Gl::disable(Tag::depth_test);
  GlMat::load_identity();
  GlMat::mode(Tag::projection);
  GlMat::load_identity();
  GlMat::mode(Tag::modelview);
}

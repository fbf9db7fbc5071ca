// Projections, the light presets and their cache, and the emblem square, on the real driver.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "controller/Quorctlr.hpp"
#include "graphics/Gl.hpp"
#include "graphics/GlClear.hpp"
#include "graphics/GlPix.hpp"
#include "graphics/GlTex.hpp"
#include "support/gl_fixture.hpp"
#include "support/scene_fixture.hpp"
#include "support/support.hpp"

using namespace qv;
using Calls = std::vector<std::string>;

namespace {

// A controller with two real textures but no layout: tests set the backing size by hand and call
// single drawing steps. TearDown also switches lighting and texturing off, because draw_background
// ends with lighting enabled.
class Background : public qvtest::GlTest {
protected:
  void SetUp() override {
    qvtest::GlTest::SetUp();
    // Generating names needs a current context, so this follows the base SetUp.
    texids = GlTex::gen_textures(2);
    c.set_texids(texids);
  }
  void TearDown() override {
    GlTex::bind_texture(Tag::texture_2d, 0);
    GlTex::delete_textures(texids);
    Gl::disable(Tag::lighting);
    Gl::disable(Tag::texture_2d);
  }
  // Only the controller's fields change here; a test that draws pixels makes an Offscreen of the
  // same size itself.
  void size(int w, int h) {
    c.backing_width = w;
    c.backing_height = h;
  }
  Quorctlr c;
  std::vector<std::uint32_t> texids;
};

// The arrays GL reads at glDrawArrays, copied there: the buffers are freed right after the draw.
std::array<float, 12> drawn_vertices;
std::array<float, 8> drawn_texcoords;
// The table entry that was in place before capture_draw_arrays replaced it. It must be set before
// the replacement, or the capture would have nothing to forward to.
void (*forward_draw_arrays)(GLenum, GLint, GLsizei);
// Stands in for glDrawArrays and finds the arrays through the pointers the recorder noted last. A
// recorder must be current and both pointer calls already made. It copies four corners, 12
// position floats and 8 texture coordinates, before forwarding, while the buffers are still alive.
void capture_draw_arrays(GLenum mode, GLint first, GLsizei count) {
  auto* rec = qvtest::GlRecorder::current;
  const auto* v = static_cast<const float*>(rec->calls_of("glVertexPointer").back().pointer);
  const auto* t = static_cast<const float*>(rec->calls_of("glTexCoordPointer").back().pointer);
  std::copy_n(v, 12, drawn_vertices.begin());
  std::copy_n(t, 8, drawn_texcoords.begin());
  forward_draw_arrays(mode, first, count);
}

}  // namespace

TEST_F(Background, ProjectionsFollowTheBackingSize) {
  struct Case {
    int w, h;
    double t, tr;  // frustum x and y bounds
  };
  // The x bound is the near distance times tan(22.5 degrees), 0.01 * 0.41421356, at both sizes.
  // The y bound scales it by height over width: 0.0041421356 * 480 / 320 = 0.0062132034, and * 320
  // / 480 = 0.0027614237.
  for (const Case k : {Case{320, 480, 0.0041421356, 0.0062132034}, Case{480, 320, 0.0041421356, 0.0027614237}}) {
    size(k.w, k.h);
    qvtest::GlRecorder rec;
    c.perspective();
    c.orthographic();
    const auto& calls = rec.calls();
    ASSERT_EQ(calls.size(), 8u);
    EXPECT_EQ(calls[0].text, "glMatrixMode(0x1701)");
    EXPECT_EQ(calls[1].text, "glLoadIdentity()");
    const std::vector<double>& f = calls[2].args;
    ASSERT_EQ(calls[2].entry, gl_entry::Entry::Frustumf);
    EXPECT_NEAR(f[0], -k.t, 1e-9);
    EXPECT_NEAR(f[1], k.t, 1e-9);
    EXPECT_NEAR(f[2], -k.tr, 1e-9);
    EXPECT_NEAR(f[3], k.tr, 1e-9);
    EXPECT_FLOAT_EQ(f[4], 0.01f);
    EXPECT_FLOAT_EQ(f[5], 1000.0f);
    EXPECT_EQ(calls[3].text, "glMatrixMode(0x1700)");
    const std::string half = std::to_string(k.w / 2);
    // The first four texts were checked above and are repeated only to complete the list, so this
    // comparison is about the orthographic half. Its depth range comes from half the width, even
    // when the height is larger: 160 for 320 x 480, 240 for 480 x 320.
    EXPECT_EQ(
        rec.texts(),
        (Calls{calls[0].text, calls[1].text, calls[2].text, calls[3].text, "glMatrixMode(0x1701)", "glLoadIdentity()",
               "glOrthof(0, " + std::to_string(k.w) + ", 0, " + std::to_string(k.h) + ", -" + half + ", " + half + ")",
               "glMatrixMode(0x1700)"}));
  }
}

TEST_F(Background, LightingAppliesEachPresetInTableOrderOnlyWhenItChanges) {
  const Calls preset0 = qvtest::preset_calls(0), preset1 = qvtest::preset_calls(1);
  struct Step {
    int preset;
    const Calls* calls;  // null: no GL call
    int current_after;
  };
  // Presets 2 and -1 make no GL call and leave the current preset as it was. The 1 after -1 shows
  // that such a request does not disturb the cache, and the last 0 shows that going back to an
  // earlier preset sends all its calls again.
  const Step steps[] = {{2, nullptr, -1}, {0, &preset0, 0}, {0, nullptr, 0}, {1, &preset1, 1},
                        {-1, nullptr, 1}, {1, nullptr, 1},  {0, &preset0, 0}};
  qvtest::GlRecorder rec;
  for (const Step& s : steps) {
    rec.clear();
    c.lighting(s.preset);
    EXPECT_EQ(rec.texts(), s.calls ? *s.calls : Calls{}) << "lighting " << s.preset;
    EXPECT_EQ(c.curLighting, s.current_after) << "lighting " << s.preset;
  }
  EXPECT_EQ(Gl::get_error(), Tag::no_error);
}

TEST_F(Background, SquareGeometryAndStepOrder) {
  struct Case {
    int w, h;
    double x0, y0, side, z;
  };
  // The margin is 4% of the longer side and the square fills what is left of the shorter one,
  // centred along the longer. For 320 x 480 the margin is 19.2, the side 320 - 38.4 = 281.6, and
  // y0 is 80 + 19.2 = 99.2. z is 1 - w / 2, here -159, one unit inside the far plane at 160.
  const Case cases[] = {
      {320, 480, 19.2, 99.2, 281.6, -159.0},
      {480, 320, 99.2, 19.2, 281.6, -239.0},
      {400, 400, 16.0, 16.0, 368.0, -199.0},  // square backing: the w <= h branch
  };
  for (const Case& k : cases) {
    qvtest::Offscreen target(k.w, k.h);
    size(k.w, k.h);
    // The previous case left this at 1; forgetting it makes the glBindTexture expected below due
    // in every case.
    c.curTexid = -1;
    Gl::enable(Tag::texture_2d);  // switched off afterwards whatever it was
    qvtest::GlRecorder rec;
    // Saved after rec is constructed, so the forwarded call still passes through the recorder and
    // glDrawArrays appears in its list.
    forward_draw_arrays = gl_entry::gl.DrawArrays;
    gl_entry::gl.DrawArrays = capture_draw_arrays;
    c.draw_background();
    const std::string W = std::to_string(k.w), H = std::to_string(k.h), half = std::to_string(k.w / 2);
    const std::string tex1 = std::to_string(texids[1]);
    EXPECT_EQ(
        rec.texts(),
        (Calls{"glDisable(0x0B50)", "glMatrixMode(0x1701)", "glLoadIdentity()",
               "glOrthof(0, " + W + ", 0, " + H + ", -" + half + ", " + half + ")", "glMatrixMode(0x1700)",
               "glLoadIdentity()", "glBindTexture(0x0DE1, " + tex1 + ")", "glEnable(0x0DE1)",
               "glEnableClientState(0x8078)", "glTexCoordPointer(2, 0x1406, 0, ptr)", "glEnableClientState(0x8074)",
               "glVertexPointer(3, 0x1406, 0, ptr)", "glDrawArrays(0x0006, 0, 4)", "glDisableClientState(0x8074)",
               "glDisableClientState(0x8078)", "glDisable(0x0DE1)", "glEnable(0x0B50)"}))
        << k.w << " x " << k.h;
    // Corners go round the edge from bottom left through top left and top right to bottom right,
    // the order a triangle fan (0x0006) needs. The texture coordinates below follow the same
    // order, so (0, 0) lands on the bottom left.
    const std::array<double, 12> want{k.x0,          k.y0,          k.z, k.x0,          k.y0 + k.side, k.z,
                                      k.x0 + k.side, k.y0 + k.side, k.z, k.x0 + k.side, k.y0,          k.z};
    for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(drawn_vertices[i], float(want[i])) << k.w << " x " << k.h << " #" << i;
    EXPECT_EQ(drawn_texcoords, (std::array<float, 8>{0, 0, 0, 1, 1, 1, 1, 0}));
    EXPECT_EQ(c.curTexid, 1);
  }
  EXPECT_FALSE(Gl::is_enabled(Tag::texture_2d));
  EXPECT_TRUE(Gl::is_enabled(Tag::lighting));
  EXPECT_EQ(Gl::get_error(), Tag::no_error);
}

TEST_F(Background, TextureRowZeroLiesAlongTheBottomEdgeAndSRunsLeftToRight) {
  // Quadrants of the emblem texture in distinct colours: rows below 256 red or green, above blue or white.
  std::vector<std::uint8_t> texels(512 * 512 * 4);
  for (int y = 0; y < 512; ++y)
    for (int x = 0; x < 512; ++x) {
      // Texels are four bytes each, row after row from y = 0. At x = 256, y = 0 the offset is
      // 1,024 and the colour green; at x = 256, y = 256 all channels are 255, which is white.
      std::uint8_t* p = &texels[(std::size_t(y) * 512 + x) * 4];
      const bool top = y >= 256, right = x >= 256;
      p[0] = (!top && !right) || (top && right) ? 255 : 0;
      p[1] = (!top && right) || (top && right) ? 255 : 0;
      p[2] = top ? 255 : 0;
      p[3] = 255;
    }
  Raw::Buffer raw = Raw::alloc(Raw::Kind::ubyte, std::int64_t(texels.size()));
  std::copy(texels.begin(), texels.end(), static_cast<std::uint8_t*>(raw.data()));
  GlTex::bind_texture(Tag::texture_2d, texids[1]);
  // Nearest filtering keeps the quadrant colours exact. The default minifying filter also expects
  // mipmaps, and with only one level uploaded the texture would be incomplete.
  GlTex::parameter(Tag::texture_2d, Tag::min_filter, Tag::nearest);
  GlTex::parameter(Tag::texture_2d, Tag::mag_filter, Tag::nearest);
  GlTex::image2d(GlPix::of_raw(raw, Tag::rgba, 512, 512));

  qvtest::Offscreen target(320, 480);
  size(320, 480);
  GlClear::color(0, 0, 0, 1);
  GlClear::clear({Tag::color, Tag::depth});
  c.draw_background();
  // Square from (19.2, 99.2), side 281.6; sample 20 pixels in from each corner.
  EXPECT_EQ(target.pixel(40, 120), 0xFF0000FFu);   // bottom left: texel row 0, s = 0
  // The square ends at x = 300.8, so 280 is 20.8 pixels inside. There s is 260.8 / 281.6, about
  // 0.926, which is texel column 474 and in the right half. A flip in either direction would swap
  // colours between these samples.
  EXPECT_EQ(target.pixel(280, 120), 0x00FF00FFu);  // bottom right
  EXPECT_EQ(target.pixel(40, 360), 0x0000FFFFu);   // top left
  EXPECT_EQ(target.pixel(280, 360), 0xFFFFFFFFu);  // top right
  // Left of x = 19.2 and below y = 99.2, so the clear colour has to remain.
  EXPECT_EQ(target.pixel(10, 90), 0x000000FFu);    // outside the square: untouched
  target.write_png(qvtest::picture_path("scene_background.png"));
  EXPECT_EQ(Gl::get_error(), Tag::no_error);
}

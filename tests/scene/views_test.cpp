// The two scenes and the frame dispatch on real host objects: the recorded steps of one frame of
// each, the caches across changes of scene, the day table, pausing, and the presented pixels.
#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "graphics/gl_entry.hpp"
#include "host/base/png_file.hpp"
#include "host/base/presenter.hpp"
#include "painting/emblem.hpp"
#include "scene/Icosamodel.hpp"
#include "scene/Teapotmodel.hpp"
#include "support/gl_fixture.hpp"
#include "support/scene_fixture.hpp"
#include "support/support.hpp"

using namespace qv;
using Calls = std::vector<std::string>;

namespace {

std::size_t teapot_strips() {
  const auto* strips = static_cast<const std::uint16_t*>(Teapotmodel::strips.data());
  std::size_t n = 0;
  for (std::int64_t p = 0; p < Raw::length(Teapotmodel::strips); p += strips[p] + 1) ++n;
  return n;
}

class Views : public qvtest::SceneTest {
protected:
  // A frame with both caches cleared, as the first frame after launching sees them.
  void uncached() {
    c->curTexid = -1;
    c->curLighting = -1;
  }
};

std::string u(std::uint32_t v) { return std::to_string(v); }

// Compares recorded calls with a table in which "*" stands for a call checked on its own.
void expect_steps(const Calls& got, const Calls& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (want[i] == "*") continue;
    EXPECT_EQ(got[i], want[i]) << "step " << i;
  }
}

void append(Calls& to, const Calls& from) { to.insert(to.end(), from.begin(), from.end()); }

void expect_frustum(const qvtest::GlCall& call, double aspect) {
  ASSERT_EQ(call.entry, gl_entry::Entry::Frustumf);
  const double t = 0.01 * std::tan(std::atan(1.0) / 2.0);
  const std::array<double, 6> want{-t, t, -t * aspect, t * aspect, 0.01, 1000.0};
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(call.args[i], float(want[i])) << "frustum #" << i;
}

int channel(std::uint32_t rgba, int i) { return int(rgba >> (24 - 8 * i) & 0xFF); }

}  // namespace

TEST_F(Views, WeekdayFrameSteps) {
  layout();
  uncached();
  c->ticks = 1000;
  qvtest::GlRecorder rec;
  draw();
  Calls want = {"glBindFramebufferOES(0x8D40, " + u(c->view_framebuffer) + ")",
                "glMatrixMode(0x1701)",
                "glLoadIdentity()",
                "*",  // the frustum, below
                "glMatrixMode(0x1700)",
                "glLoadIdentity()",
                "glTranslatef(0, 0, -3)",
                "*",  // the spin, below
                "glRotatef(58.2825, 1, 0, 0)",
                "glBindTexture(0x0DE1, " + u(c->texid(0)) + ")",
                "glEnable(0x0DE1)"};
  append(want, qvtest::preset_calls(0));
  append(want,
         {"glClearColor(0, 0, 0, 1)", "glClear(0x4100)", "glEnableClientState(0x8074)", "glEnableClientState(0x8075)",
          "glEnableClientState(0x8078)", "glVertexPointer(3, 0x1406, 0, ptr)", "glNormalPointer(0x1406, 0, ptr)",
          "glTexCoordPointer(2, 0x1406, 0, ptr)", "glDrawElements(0x0004, 60, 0x1401, ptr)",
          "glDisableClientState(0x8074)", "glDisableClientState(0x8075)", "glDisableClientState(0x8078)",
          "glBindRenderbufferOES(0x8D41, " + u(c->view_renderbuffer) + ")"});
  const auto& calls = rec.calls();
  expect_steps(rec.texts(), want);
  expect_frustum(calls[3], 480.0 / 320.0);
  // n = 1000: the axis has turned half a revolution to (-0.2, 1, ~0).
  EXPECT_EQ(calls[7].entry, gl_entry::Entry::Rotatef);
  EXPECT_FLOAT_EQ(calls[7].args[0], -200.0f);  // -2000 degrees less five whole turns
  EXPECT_FLOAT_EQ(calls[7].args[1], -0.2f);
  EXPECT_FLOAT_EQ(calls[7].args[2], 1.0f);
  EXPECT_NEAR(calls[7].args[3], 0.0, 1e-15);
  EXPECT_FLOAT_EQ(calls[8].args[0], 58.282525588538995f);
  EXPECT_EQ(calls[25].pointer, Icosamodel::vertices.data());
  EXPECT_EQ(calls[26].pointer, Icosamodel::normals.data());
  EXPECT_EQ(calls[27].pointer, Icosamodel::tex_coords.data());
  EXPECT_EQ(calls[28].pointer, Icosamodel::indices.data());
  EXPECT_EQ(c->ticks, 1001);
  EXPECT_EQ(gl_layer()->presented_count(), 2u);
  EXPECT_EQ(qvtest::take_gl_error(), 0u);
}

TEST_F(Views, WeekendFrameSteps) {
  set_day(6);
  layout();
  uncached();
  c->ticks = 90;
  qvtest::GlRecorder rec;
  draw();
  Calls want = {"glBindFramebufferOES(0x8D40, " + u(c->view_framebuffer) + ")", "glClearColor(0.757, 0.376, 0.227, 1)",
                "glClear(0x4100)",
                // the emblem square
                "glDisable(0x0B50)", "glMatrixMode(0x1701)", "glLoadIdentity()", "glOrthof(0, 320, 0, 480, -160, 160)",
                "glMatrixMode(0x1700)", "glLoadIdentity()", "glBindTexture(0x0DE1, " + u(c->texid(1)) + ")",
                "glEnable(0x0DE1)", "glEnableClientState(0x8078)", "glTexCoordPointer(2, 0x1406, 0, ptr)",
                "glEnableClientState(0x8074)", "glVertexPointer(3, 0x1406, 0, ptr)", "glDrawArrays(0x0006, 0, 4)",
                "glDisableClientState(0x8074)", "glDisableClientState(0x8078)", "glDisable(0x0DE1)", "glEnable(0x0B50)",
                // perspective
                "glMatrixMode(0x1701)", "glLoadIdentity()", "*", "glMatrixMode(0x1700)"};
  append(want, qvtest::preset_calls(1));
  append(want, {"glClear(0x0100)", "glLoadIdentity()", "glTranslatef(0, -0.25, -1.1)", "glScalef(2.5, 2.5, 2.5)",
                "glTranslatef(0, 0.04, 0)", "glRotatef(30, 1, 0, 0)",
                "glRotatef(-180, 0, 1, 0)",  // n = 90: the spout turned to the left
                "glEnableClientState(0x8074)", "glEnableClientState(0x8075)", "glVertexPointer(3, 0x1406, 0, ptr)",
                "glNormalPointer(0x1406, 0, ptr)"});
  // One strip draw per strip of the model, straight from its index buffer.
  const auto* strips = static_cast<const std::uint16_t*>(Teapotmodel::strips.data());
  std::vector<const void*> strip_pointers;
  for (std::int64_t p = 0; p < Raw::length(Teapotmodel::strips); p += strips[p] + 1) {
    want.push_back("glDrawElements(0x0005, " + std::to_string(strips[p]) + ", 0x1403, ptr)");
    strip_pointers.push_back(strips + p + 1);
  }
  EXPECT_GT(strip_pointers.size(), 100u);
  append(want, {"glDisableClientState(0x8074)", "glDisableClientState(0x8075)",
                "glBindRenderbufferOES(0x8D41, " + u(c->view_renderbuffer) + ")"});
  expect_steps(rec.texts(), want);
  expect_frustum(rec.calls()[22], 480.0 / 320.0);
  const auto draws = rec.calls_of("glDrawElements");
  for (std::size_t i = 0; i < draws.size() && i < strip_pointers.size(); ++i)
    EXPECT_EQ(draws[i].pointer, strip_pointers[i]) << "strip " << i;
  EXPECT_EQ(rec.calls_of("glVertexPointer")[1].pointer, Teapotmodel::vertices.data());
  EXPECT_EQ(rec.calls_of("glNormalPointer")[0].pointer, Teapotmodel::normals.data());
  EXPECT_EQ(c->ticks, 91);
  EXPECT_EQ(qvtest::take_gl_error(), 0u);
}

TEST_F(Views, SpinAnglesStayExactAfterAnyNumberOfFrames) {
  layout();
  // From 2^24 frames a float no longer holds -2n; from 2^53 a double no longer holds n. The last
  // row is the largest n whose frame can still count itself.
  struct Row {
    std::int64_t n;
    float spin;  // -2n reduced modulo 360
  };
  const Row rows[] = {
      {1 << 24, -272}, {(1 << 24) + 1, -274}, {1LL << 53, -64}, {(1LL << 53) + 1, -66}, {INT64_MAX - 1, -12},
  };
  qvtest::GlRecorder rec;
  for (int day : {1, 6}) {
    set_day(day);
    for (const Row& r : rows) {
      SCOPED_TRACE("day " + std::to_string(day) + " n " + std::to_string(r.n));
      c->ticks = r.n;
      rec.clear();
      draw();
      // Weekday: the spin comes first; weekend: after the tilt.
      const auto rotations = rec.calls_of("glRotatef");
      ASSERT_EQ(rotations.size(), 2u);
      const qvtest::GlCall& spin = rotations[day == 1 ? 0 : 1];
      EXPECT_EQ(float(spin.args[0]), r.spin);
      if (day == 1) {
        // The axis is still a function of the unreduced counter.
        const double n = double(r.n);
        EXPECT_FLOAT_EQ(float(spin.args[1]), float(0.2 * std::cos(n * 0.0031415926535897933)));
        EXPECT_FLOAT_EQ(float(spin.args[3]), float(0.2 * std::sin(n * 0.0031415926535897933)));
      }
    }
  }
  EXPECT_EQ(qvtest::take_gl_error(), 0u);
}

TEST_F(Views, CachesAcrossChangesOfScene) {
  layout();  // a weekday frame: texture 0 bound, preset 0 current
  struct Step {
    int day;
    std::size_t lights, materials, binds;
    bool texturing_enabled;  // after the frame
  };
  const Step steps[] = {
      {6, 6, 3, 1, false},                       // weekend after weekday: preset 1, texture 1 for the square
      {1, 6, 3, 1, true},                        // weekday after weekend: texture 0 again, texturing on, preset 0 again
      {1, 0, 0, 0, true},                        // weekday after weekday: no bind, no light or material call
      {6, 6, 3, 1, false}, {0, 0, 0, 0, false},  // weekend after weekend: the square's texture stays bound
  };
  qvtest::GlRecorder rec;
  for (const Step& s : steps) {
    set_day(s.day);
    rec.clear();
    draw();
    EXPECT_EQ(rec.calls_of("glLightfv").size(), s.lights) << "day " << s.day;
    EXPECT_EQ(rec.calls_of("glMaterialfv").size(), s.materials) << "day " << s.day;
    EXPECT_EQ(rec.calls_of("glBindTexture").size(), s.binds) << "day " << s.day;
    const auto texts = rec.texts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "glEnable(0x0DE1)"), 1) << "day " << s.day;
    EXPECT_EQ(bool(gl_entry::real().IsEnabled(GL_TEXTURE_2D)), s.texturing_enabled) << "day " << s.day;
    EXPECT_TRUE(gl_entry::real().IsEnabled(GL_LIGHTING));

    // Where the light sits in eye space: unchanged by the identity in a weekend frame, moved by
    // the model transform of the weekday frame that applied the preset.
    GLfloat pos[4], m[16];
    glGetLightfv(GL_LIGHT0, GL_POSITION, pos);
    if (s.day != 1) {
      EXPECT_EQ((std::array<float, 4>{pos[0], pos[1], pos[2], pos[3]}), (std::array<float, 4>{10, 10, 10, 1}));
    } else if (s.lights) {
      gl_entry::real().GetFloatv(GL_MODELVIEW_MATRIX, m);
      for (int r = 0; r < 3; ++r)
        EXPECT_NEAR(pos[r], m[r] * 10 + m[4 + r] * 10 + m[8 + r] * 10 + m[12 + r], 1e-3) << "row " << r;
    }
  }
  EXPECT_EQ(qvtest::take_gl_error(), 0u);
}

TEST_F(Views, TheLocalDayChoosesTheScene) {
  layout();
  qvtest::GlRecorder rec;
  for (int day = 0; day <= 6; ++day) {
    set_day(day);
    const std::int64_t before = c->ticks;
    rec.clear();
    draw();
    // Only the weekend frame draws the square; only the weekday frame draws 60 ubyte indices.
    const bool weekend = !rec.calls_of("glDrawArrays").empty();
    EXPECT_EQ(weekend, day == 0 || day == 6) << "day " << day;
    const auto draws = rec.calls_of("glDrawElements");
    EXPECT_EQ(draws.size(), weekend ? teapot_strips() : 1u) << "day " << day;
    EXPECT_EQ(c->ticks, before + 1) << "day " << day;
  }
  EXPECT_EQ(qvtest::take_gl_error(), 0u);
}

TEST_F(Views, PausedFramesDrawNothingAndResumeWhereTheyStopped) {
  layout();
  const std::int64_t n = c->ticks;
  const std::uint64_t presented = gl_layer()->presented_count();
  c->applicationDidEnterBackground_(null_wrappee());
  {
    qvtest::GlRecorder rec;
    draw();
    draw();
    EXPECT_TRUE(rec.texts().empty());
  }
  EXPECT_EQ(c->ticks, n);
  EXPECT_EQ(gl_layer()->presented_count(), presented);
  c->applicationWillEnterForeground_(null_wrappee());
  draw();
  EXPECT_EQ(c->ticks, n + 1);
  set_day(0);
  draw();
  EXPECT_EQ(c->ticks, n + 2);
  EXPECT_EQ(gl_layer()->presented_count(), presented + 2);
}

TEST_F(Views, TheSenderHasNoInfluence) {
  for (int day : {1, 6}) {
    set_day(day);
    layout();
    const std::int64_t n = c->ticks;
    auto frame_from = [&](const std::shared_ptr<LogicObject>& sender) {
      c->ticks = n;
      qvtest::GlRecorder rec;
      c->drawView_(sender);
      return std::pair{rec.texts(), frame().rgba};
    };
    // Both compared frames follow the same frame n, so nothing but the sender differs.
    frame_from(null_wrappee());
    const auto from_timer = frame_from(std::make_shared<Wrapper>(RawRef{0x1000}));
    const auto from_layout = frame_from(null_wrappee());
    EXPECT_EQ(from_layout.first, from_timer.first) << "day " << day;
    EXPECT_TRUE(from_layout.second == from_timer.second) << "day " << day;
  }
}

TEST_F(Views, PresentedWeekdayFrameShowsTheLitTexturedSolidOnBlack) {
  layout();
  const host::Frame& f = frame();
  ASSERT_EQ(f.width, 320);
  ASSERT_EQ(f.height, 480);
  std::string error;
  EXPECT_TRUE(host::write_png(qvtest::picture_path("scene_weekday.png"), f, &error)) << error;
  for (auto [x, y] : {std::pair{0, 0}, {319, 0}, {0, 479}, {319, 479}}) EXPECT_EQ(f.pixel(x, y), 0x000000FFu);
  // The solid covers the middle; its faces are lit blue tiles, with the pale caption face in front.
  int lit = 0, blue = 0;
  for (int y = 200; y < 280; y += 8)
    for (int x = 120; x < 200; x += 8) {
      const std::uint32_t p = f.pixel(x, y);
      if (channel(p, 0) + channel(p, 1) + channel(p, 2) > 90) ++lit;
      if (channel(p, 2) > 60 && channel(p, 2) > channel(p, 0) + 30 && channel(p, 2) > channel(p, 1) + 20) ++blue;
    }
  EXPECT_EQ(lit, 100) << "of 100 samples in the middle";
  EXPECT_GE(blue, 60) << "of 100 samples in the middle";
  // The caption face looks at the eye in the first frame: its pale emblem and text are there.
  int pale = 0;
  for (int y = 170; y < 270; ++y)
    for (int x = 110; x < 210; ++x)
      if (channel(f.pixel(x, y), 0) > 160 && channel(f.pixel(x, y), 1) > 160) ++pale;
  EXPECT_GT(pale, 500) << "pale caption pixels";
}

TEST_F(Views, PresentedWeekendFrameShowsTheTeapotInFrontOfTheSquare) {
  set_day(0);
  layout();
  // A later frame than the layout's, drawn over the depth the frames before it left.
  for (int i = 0; i < 3; ++i) draw();
  const host::Frame& f = frame();
  ASSERT_EQ(f.width, 320);
  std::string error;
  EXPECT_TRUE(host::write_png(qvtest::picture_path("scene_weekend.png"), f, &error)) << error;
  const Color bg = psi_background_color;
  const int want[3] = {int(std::lround(bg.r * 255)), int(std::lround(bg.g * 255)), int(std::lround(bg.b * 255))};
  for (auto [x, y] : {std::pair{0, 0}, {319, 0}, {0, 479}, {319, 479}})
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(channel(f.pixel(x, y), i), want[i], 1) << x << "," << y << " #" << i;
  // The emblem's stem above and below the teapot; the teapot, blue-grey, in front of it below the middle.
  for (auto [x, y] : {std::pair{160, 120}, {160, 355}}) {
    const Color psi = psi_color;
    EXPECT_NEAR(channel(f.pixel(x, y), 0), std::lround(psi.r * 255), 2) << x << "," << y;
    EXPECT_NEAR(channel(f.pixel(x, y), 1), std::lround(psi.g * 255), 2) << x << "," << y;
  }
  for (auto [x, y] : {std::pair{160, 260}, {160, 300}, {110, 280}}) {
    const std::uint32_t p = f.pixel(x, y);
    EXPECT_GT(channel(p, 2), channel(p, 0) + 30) << x << "," << y << " " << std::hex << p;
    EXPECT_GT(channel(p, 2), channel(p, 1) + 15) << x << "," << y << " " << std::hex << p;
  }
}

TEST_F(Views, AWeekendFrameIsTheSameOverTheDepthTheFrameBeforeLeft) {
  set_day(6);
  // Frame n drawn right after frame n - 1 against frame n drawn by a layout, over a new depth
  // buffer: where the teapot of frame n - 1 stood, the square must still show the emblem.
  const Color ground = psi_background_color;
  for (std::int64_t n : {1, 2, 5, 10, 11}) {
    SCOPED_TRACE("frame " + std::to_string(n));
    c->ticks = n;
    layout();
    const host::Frame fresh = frame();
    c->ticks = n - 1;
    draw();
    const host::Frame before = frame();
    draw();
    const host::Frame& after = frame();
    ASSERT_EQ(after.width, fresh.width);
    int moved = 0, differ = 0, bare = 0;
    for (int y = 0; y < after.height; ++y)
      for (int x = 0; x < after.width; ++x) {
        if (before.pixel(x, y) != after.pixel(x, y)) ++moved;
        if (after.pixel(x, y) == fresh.pixel(x, y)) continue;
        ++differ;
        if (std::abs(channel(after.pixel(x, y), 0) - int(std::lround(ground.r * 255))) <= 1) ++bare;
      }
    EXPECT_GT(moved, 100) << "the teapot turned between the two frames";
    EXPECT_EQ(differ, 0) << bare << " of them show the bare ground";
  }
}

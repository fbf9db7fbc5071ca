// The render target and the view layout on real host objects: what each layout deletes, makes,
// binds and uploads, as recorded GL calls and as presented pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "graphics/GlTex.hpp"
#include "graphics/errors.hpp"
#include "support/expect_error.hpp"
#include "support/gl_fixture.hpp"
#include "support/scene_fixture.hpp"

namespace qv {
// Reaches the controller's private render-target steps.
struct QuorctlrProbe {
  static void make_current(Quorctlr& c) { c.make_current(); }
};
}  // namespace qv

using namespace qv;
using Calls = std::vector<std::string>;

namespace {

class RenderTarget : public qvtest::SceneTest {};

std::string u(std::uint32_t v) { return std::to_string(v); }

// The recorded calls without the one-time extension query of the first texture upload.
Calls texts_without_strings(const qvtest::GlRecorder& rec) {
  Calls out;
  for (const auto& call : rec.calls())
    if (call.entry != gl_entry::Entry::GetString) out.push_back(call.text);
  return out;
}

}  // namespace

TEST_F(RenderTarget, AFractionalScaleRoundsEachSideToTheNearestPixel) {
  struct Row {
    double width, height, scale;
    int pixel_width, pixel_height;
  };
  const Row rows[] = {{161, 101, 1.5, 242, 152}, {3, 5, 0.5, 2, 3}, {100, 30, 1.25, 125, 38}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.width) + "x" + std::to_string(r.height) + " at " + std::to_string(r.scale));
    make_view(r.width, r.height, r.scale);
    layout();
    EXPECT_EQ(c->backing_width, r.pixel_width);
    EXPECT_EQ(c->backing_height, r.pixel_height);
    EXPECT_EQ(frame().width, r.pixel_width);
    EXPECT_EQ(frame().height, r.pixel_height);
  }
}

TEST_F(RenderTarget, FirstLayoutBuildsTheFramebufferAtTheLayersPixelSize) {
  make_view(320, 480, 2.0);
  qvtest::GlRecorder rec;
  layout();
  const Calls calls = texts_without_strings(rec);
  const std::string F = u(c->view_framebuffer), C = u(c->view_renderbuffer), D = u(c->view_depthbuffer);
  ASSERT_EQ(c->theTexids.size(), 2u);
  const std::string T0 = u(c->theTexids[0]), T1 = u(c->theTexids[1]);
  EXPECT_NE(c->view_framebuffer, 0u);
  EXPECT_NE(c->view_renderbuffer, 0u);
  EXPECT_NE(c->view_depthbuffer, 0u);
  EXPECT_EQ(c->backing_width, 640);
  EXPECT_EQ(c->backing_height, 960);
  EXPECT_EQ(gl_layer()->pixel_width(), 640);

  auto upload = [](const std::string& name, int h) {
    return Calls{"glBindTexture(0x0DE1, " + name + ")",
                 "glTexParameteri(0x0DE1, 0x2802, 0x812F)",
                 "glTexParameteri(0x0DE1, 0x2803, 0x812F)",
                 "glTexParameteri(0x0DE1, 0x2800, 0x2601)",
                 "glTexParameteri(0x0DE1, 0x2801, 0x2601)",
                 "glTexImage2D(0x0DE1, 0, 0x1908, 512, " + std::to_string(h) + ", 0, 0x1908, 0x1401, ptr)"};
  };
  Calls want = {
      // destroyFramebuffer: names 0 at the first layout
      "glDeleteFramebuffersOES(1, {0})", "glDeleteRenderbuffersOES(1, {0})", "glDeleteRenderbuffersOES(1, {0})",
      // createFramebuffer; the colour storage comes from the layer, outside the wrapper
      "glGenFramebuffersOES(1, out)", "glGenRenderbuffersOES(1, out)", "glBindFramebufferOES(0x8D40, " + F + ")",
      "glBindRenderbufferOES(0x8D41, " + C + ")", "glFramebufferRenderbufferOES(0x8D40, 0x8CE0, 0x8D41, " + C + ")",
      "glGetRenderbufferParameterivOES(0x8D41, 0x8D42, out)", "glGetRenderbufferParameterivOES(0x8D41, 0x8D43, out)",
      "glGenRenderbuffersOES(1, out)", "glBindRenderbufferOES(0x8D41, " + D + ")",
      "glRenderbufferStorageOES(0x8D41, 0x81A5, 640, 960)",
      "glFramebufferRenderbufferOES(0x8D40, 0x8D00, 0x8D41, " + D + ")", "glCheckFramebufferStatusOES(0x8D40)",
      // the new depth buffer cleared once, with the view framebuffer still bound
      "glClear(0x0100)",
      // shared state and texture names
      "glEnable(0x0B71)", "glEnable(0x0DE1)", "glTexEnvi(0x2300, 0x2200, 0x2100)", "glGenTextures(2, out)"};
  for (const auto& s : upload(T0, 256)) want.push_back(s);
  for (const auto& s : upload(T1, 512)) want.push_back(s);
  for (const char* s : {"glViewport(0, 0, 640, 960)", "glEnable(0x0B50)", "glEnable(0x4000)", "glMatrixMode(0x1700)"})
    want.push_back(s);
  // ... and the first frame, which starts by binding the new framebuffer.
  want.push_back("glBindFramebufferOES(0x8D40, " + F + ")");
  ASSERT_GT(calls.size(), want.size());
  EXPECT_EQ(Calls(calls.begin(), calls.begin() + std::ptrdiff_t(want.size())), want);

  EXPECT_EQ(c->ticks, 1);
  EXPECT_EQ(gl_layer()->presented_count(), 1u);
  EXPECT_EQ(frame().width, 640);
  EXPECT_EQ(frame().height, 960);
  EXPECT_EQ(qvtest::take_gl_error(), 0u);
}

TEST_F(RenderTarget, LaterLayoutsReplaceEveryObjectAndUploadIntoTheNewNames) {
  layout();
  const host::Frame first = frame();
  const std::uint32_t F = c->view_framebuffer, C = c->view_renderbuffer, D = c->view_depthbuffer;
  const std::vector<std::uint32_t> old_tex = c->theTexids;

  // Same size and frame number: the frame must come out the same from the re-uploaded textures.
  c->ticks = 0;
  qvtest::GlRecorder rec;
  layout();
  const Calls calls = rec.texts();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(Calls(calls.begin(), calls.begin() + 3),
            (Calls{"glDeleteFramebuffersOES(1, {" + u(F) + "})", "glDeleteRenderbuffersOES(1, {" + u(C) + "})",
                   "glDeleteRenderbuffersOES(1, {" + u(D) + "})"}));
  const auto env = std::find(calls.begin(), calls.end(), "glTexEnvi(0x2300, 0x2200, 0x2100)");
  ASSERT_NE(env, calls.end());
  EXPECT_EQ(Calls(env + 1, env + 4), (Calls{"glDeleteTextures(1, {" + u(old_tex[0]) + "})",
                                            "glDeleteTextures(1, {" + u(old_tex[1]) + "})", "glGenTextures(2, out)"}));
  ASSERT_EQ(c->theTexids.size(), 2u);
  // Each upload follows a bind of the new name of its index.
  std::vector<std::string> bound_at_upload;
  std::string bound;
  for (const auto& call : rec.calls()) {
    if (call.entry == gl_entry::Entry::BindTexture) bound = call.text;
    if (call.entry == gl_entry::Entry::TexImage2D) bound_at_upload.push_back(bound);
  }
  EXPECT_EQ(bound_at_upload, (std::vector<std::string>{"glBindTexture(0x0DE1, " + u(c->theTexids[0]) + ")",
                                                       "glBindTexture(0x0DE1, " + u(c->theTexids[1]) + ")"}));
  EXPECT_TRUE(first.rgba == frame().rgba) << "the frame after the second layout differs from the first";

  // A change of size: the new backing, depth storage and viewport follow the layer.
  view->setFrame({{0, 0}, {480, 320}});
  rec.clear();
  layout();
  EXPECT_EQ(c->backing_width, 480);
  EXPECT_EQ(c->backing_height, 320);
  const Calls after_resize = rec.texts();
  for (const char* s : {"glRenderbufferStorageOES(0x8D41, 0x81A5, 480, 320)", "glViewport(0, 0, 480, 320)"})
    EXPECT_NE(std::find(after_resize.begin(), after_resize.end(), s), after_resize.end()) << s;
  EXPECT_EQ(frame().width, 480);
  EXPECT_EQ(c->ticks, 2);
  EXPECT_EQ(qvtest::take_gl_error(), 0u);
}

TEST_F(RenderTarget, TexbindCachesTheBoundIndex) {
  QuorctlrProbe::make_current(*c);
  const std::vector<std::uint32_t> names = GlTex::gen_textures(2);
  c->set_texids(names);
  qvtest::GlRecorder rec;
  struct Step {
    int index;
    int binds;  // GL binds the step makes
  };
  for (const Step s : {Step{1, 1}, Step{1, 0}, Step{0, 1}, Step{1, 1}}) {
    rec.clear();
    c->texbind(s.index);
    EXPECT_EQ(rec.calls_of("glBindTexture").size(), std::size_t(s.binds)) << "texbind " << s.index;
    EXPECT_EQ(c->curTexid, s.index);
  }
  EXPECT_EQ(rec.calls_of("glBindTexture").back().text, "glBindTexture(0x0DE1, " + u(names[1]) + ")");

  expect_failure([&] { c->texbind(2); }, "Initialization error: too few texture ids");
  EXPECT_EQ(c->curTexid, 1);

  rec.clear();
  c->delete_texids();
  EXPECT_EQ(rec.texts(),
            (Calls{"glDeleteTextures(1, {" + u(names[0]) + "})", "glDeleteTextures(1, {" + u(names[1]) + "})"}));
  EXPECT_TRUE(c->theTexids.empty());
  EXPECT_EQ(c->curTexid, 1);
  rec.clear();
  c->delete_texids();
  EXPECT_TRUE(rec.texts().empty());
}

TEST_F(RenderTarget, RenderTargetStepsNeedTheContextAndTheView) {
  Quorctlr fresh;
  expect_failure([&] { fresh.viewLayoutSubviews_(null_wrappee()); }, "Initialization error: no OpenGL context");
  fresh.set_glctx(c->theGlctx);
  // The context is there, the view is not: the storage step is the first to need it.
  expect_failure([&] { fresh.viewLayoutSubviews_(null_wrappee()); },
                 "Initialization error: no delegator (Quorvelle.nib)");
  fresh.setDelegator_(c->theDelegator);
  // Launching has not stored the painted images.
  expect_failure([&] { fresh.viewLayoutSubviews_(null_wrappee()); }, "Initialization error: no GlPix");
  qvtest::take_gl_error();
}

TEST_F(RenderTarget, ALayerWithoutStorageIsReportedAndTheLayoutGoesOn) {
  make_view(320, 480, 1.0, /*gl_layer=*/false);
  testing::internal::CaptureStderr();
  layout();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err,
            "createFramebuffer: the layer gave the colour renderbuffer no storage\n"
            "viewLayoutSubviews': the framebuffer is incomplete\n");
  EXPECT_EQ(c->backing_width, 0);
  EXPECT_EQ(c->backing_height, 0);
  EXPECT_EQ(c->theTexids.size(), 2u);
  EXPECT_EQ(c->ticks, 1);
  qvtest::take_gl_error();
}

#include <EGL/egl.h>
#include <GLES/gl.h>
#include <GLES/glext.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "host/base/png_file.hpp"
#include "host/base/presenter.hpp"
#include "host/eagl/EAGLContext.hpp"
#include "host/foundation/run_loop.hpp"
#include "host/quartz/CAEAGLLayer.hpp"
#include "support/support.hpp"

using namespace host;

namespace {

struct Oes {
  PFNGLGENFRAMEBUFFERSOESPROC GenFramebuffers;
  PFNGLDELETEFRAMEBUFFERSOESPROC DeleteFramebuffers;
  PFNGLBINDFRAMEBUFFEROESPROC BindFramebuffer;
  PFNGLGENRENDERBUFFERSOESPROC GenRenderbuffers;
  PFNGLDELETERENDERBUFFERSOESPROC DeleteRenderbuffers;
  PFNGLBINDRENDERBUFFEROESPROC BindRenderbuffer;
  PFNGLFRAMEBUFFERRENDERBUFFEROESPROC FramebufferRenderbuffer;
  PFNGLGETRENDERBUFFERPARAMETERIVOESPROC GetRenderbufferParameteriv;
};

template <class F>
F proc(const char* name) {
  return reinterpret_cast<F>(eglGetProcAddress(name));
}

const Oes& oes() {
  static Oes o{proc<PFNGLGENFRAMEBUFFERSOESPROC>("glGenFramebuffersOES"),
               proc<PFNGLDELETEFRAMEBUFFERSOESPROC>("glDeleteFramebuffersOES"),
               proc<PFNGLBINDFRAMEBUFFEROESPROC>("glBindFramebufferOES"),
               proc<PFNGLGENRENDERBUFFERSOESPROC>("glGenRenderbuffersOES"),
               proc<PFNGLDELETERENDERBUFFERSOESPROC>("glDeleteRenderbuffersOES"),
               proc<PFNGLBINDRENDERBUFFEROESPROC>("glBindRenderbufferOES"),
               proc<PFNGLFRAMEBUFFERRENDERBUFFEROESPROC>("glFramebufferRenderbufferOES"),
               proc<PFNGLGETRENDERBUFFERPARAMETERIVOESPROC>("glGetRenderbufferParameterivOES")};
  return o;
}

GLint integer(GLenum name) {
  GLint v = -1;
  glGetIntegerv(name, &v);
  return v;
}

EAGLContext* new_context(int api) {
  auto* c = static_cast<EAGLContext*>(msgSend(EAGLContext_class(), sel_registerName("alloc")));
  return c->initWithAPI(api);
}

// A current ES 1 context, a 320 x 480 point layer at scale 2, and a framebuffer whose colour
// renderbuffer is bound.
class Eagl : public ::testing::Test {
protected:
  void SetUp() override {
    ctx = new_context(kEAGLRenderingAPIOpenGLES1);
    ASSERT_NE(ctx, nullptr);
    ASSERT_TRUE(EAGLContext::setCurrentContext(ctx));
    layer = static_cast<CAEAGLLayer*>(alloc_init(CAEAGLLayer_class()));
    layer->setBounds({{0, 0}, {320, 480}});
    layer->setContentsScale(2);
    oes().GenFramebuffers(1, &fb);
    oes().BindFramebuffer(GL_FRAMEBUFFER_OES, fb);
    oes().GenRenderbuffers(1, &rb);
    oes().BindRenderbuffer(GL_RENDERBUFFER_OES, rb);
    host::set_presenter(&frames);
  }
  void TearDown() override {
    host::set_presenter(nullptr);
    if (!ctx) return;
    oes().DeleteRenderbuffers(1, &rb);
    oes().DeleteFramebuffers(1, &fb);
    EAGLContext::setCurrentContext(nullptr);
    ctx->release();
    layer->release();
  }
  // Storage from the layer, attached as the colour buffer: red below, blue in the top half.
  void paint() {
    ASSERT_TRUE(ctx->renderbufferStorage(GL_RENDERBUFFER_OES, layer));
    oes().FramebufferRenderbuffer(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES, rb);
    glViewport(0, 0, 640, 960);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 480, 640, 480);  // GL counts rows from the bottom
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
  }
  void expect_top_blue_bottom_red(const Frame& f) {
    ASSERT_EQ(f.width, 640);
    ASSERT_EQ(f.height, 960);
    EXPECT_EQ(f.pixel(0, 0), 0x0000ffffu);
    EXPECT_EQ(f.pixel(639, 479), 0x0000ffffu);
    EXPECT_EQ(f.pixel(0, 480), 0xff0000ffu);
    EXPECT_EQ(f.pixel(639, 959), 0xff0000ffu);
  }
  EAGLContext* ctx = nullptr;
  CAEAGLLayer* layer = nullptr;
  GLuint fb = 0, rb = 0;
  host::MemoryPresenter frames;
};

}  // namespace

TEST_F(Eagl, StorageFromALayerHasItsPixelSize) {
  ASSERT_TRUE(ctx->renderbufferStorage(GL_RENDERBUFFER_OES, layer));
  GLint w = 0, h = 0, format = 0;
  oes().GetRenderbufferParameteriv(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_WIDTH_OES, &w);
  oes().GetRenderbufferParameteriv(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_HEIGHT_OES, &h);
  oes().GetRenderbufferParameteriv(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_INTERNAL_FORMAT_OES, &format);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 960);
  EXPECT_EQ(format, GL_RGBA8_OES);
  EXPECT_EQ(ctx->drawable_of(rb), layer);
  EXPECT_EQ(layer->retainCount(), 2);  // the context keeps its drawable
}

TEST_F(Eagl, PresentGivesTheFrameTopRowFirstAndLeavesGlStateAlone) {
  paint();
  glPixelStorei(GL_PACK_ALIGNMENT, 8);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
  ASSERT_TRUE(ctx->presentRenderbuffer(GL_RENDERBUFFER_OES));
  expect_top_blue_bottom_red(layer->last_frame());
  ASSERT_EQ(frames.frames.size(), 1u);
  EXPECT_EQ(frames.frames[0].rgba, layer->last_frame().rgba);
  EXPECT_EQ(layer->presented_count(), 1u);
  EXPECT_EQ(integer(GL_FRAMEBUFFER_BINDING_OES), GLint(fb));
  EXPECT_EQ(integer(GL_RENDERBUFFER_BINDING_OES), GLint(rb));
  EXPECT_EQ(integer(GL_PACK_ALIGNMENT), 8);
  EXPECT_EQ(integer(GL_UNPACK_ALIGNMENT), 2);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  host::write_png(qvtest::picture_path("eagl_present.png"), layer->last_frame(), nullptr);
}

// A presenter with frames of its own (the writers' ring) has GL read straight into them and is
// handed that very frame, rows bottom first; the layer's frame is left alone.
// The first frame comes before the writers have frames of their own (they are made for its size):
// it is read into the layer's, whose memory goes once the presenter's frames take over.
TEST_F(Eagl, PresentReadsIntoThePresentersOwnFrameAndTheLayerLetsItsOwnGo) {
  struct Owner : host::Presenter {
    Frame own;
    bool owns = false;
    const Frame* got = nullptr;
    bool present(const Frame& f) override {
      got = &f;
      return true;
    }
    bool wants_pixels() const override { return false; }
    Frame* frame_buffer() override { return owns ? &own : nullptr; }
  } owner;
  host::set_presenter(&owner);
  paint();
  ASSERT_TRUE(ctx->presentRenderbuffer(GL_RENDERBUFFER_OES));
  EXPECT_FALSE(layer->last_frame().rgba.empty());
  owner.owns = true;
  ASSERT_TRUE(ctx->presentRenderbuffer(GL_RENDERBUFFER_OES));
  EXPECT_EQ(owner.got, &owner.own);
  EXPECT_TRUE(owner.own.bottom_up);
  expect_top_blue_bottom_red(owner.own);
  EXPECT_TRUE(layer->last_frame().rgba.empty());
  EXPECT_EQ(layer->last_frame().rgba.capacity(), 0u);
  EXPECT_EQ(layer->presented_count(), 2u);
}

TEST_F(Eagl, PresentReadsTheRenderbufferEvenWithAnotherFramebufferBound) {
  paint();
  oes().BindFramebuffer(GL_FRAMEBUFFER_OES, 0);
  ASSERT_TRUE(ctx->presentRenderbuffer(GL_RENDERBUFFER_OES));
  expect_top_blue_bottom_red(layer->last_frame());
  EXPECT_EQ(integer(GL_FRAMEBUFFER_BINDING_OES), 0);
  EXPECT_EQ(integer(GL_RENDERBUFFER_BINDING_OES), GLint(rb));
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(Eagl, AnErrorTheApplicationLeftPendingIsNeitherTakenForOursNorTaken) {
  struct Row {
    const char* what;
    bool before_storage, before_present;
  };
  const Row rows[] = {{"before storage", true, false}, {"before present", false, true}, {"before both", true, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    frames.frames.clear();
    auto stray = [] { glEnable(0x1234); };  // not a capability: GL_INVALID_ENUM stays pending
    if (r.before_storage) stray();
    paint();  // the storage step asserts success
    EXPECT_EQ(ctx->drawable_of(rb), layer);
    if (r.before_present) stray();
    ASSERT_TRUE(ctx->presentRenderbuffer(GL_RENDERBUFFER_OES));
    ASSERT_EQ(frames.frames.size(), 1u);
    expect_top_blue_bottom_red(layer->last_frame());
    // GL keeps the first error until it is read: the application can still read its own.
    EXPECT_EQ(glGetError(), GLenum(GL_INVALID_ENUM));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
}

TEST_F(Eagl, StorageOfASizeGlRefusesIsFalseAndKeepsNoLayer) {
  GLint max = 0;
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE_OES, &max);
  layer->setContentsScale(1);
  layer->setBounds({{0, 0}, {float(max) + 1, 16}});
  EXPECT_FALSE(ctx->renderbufferStorage(GL_RENDERBUFFER_OES, layer));
  EXPECT_EQ(ctx->drawable_of(rb), nullptr);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(Eagl, RefusalsAreFalseWithoutGlErrors) {
  // Not a layer's renderbuffer yet.
  EXPECT_FALSE(ctx->presentRenderbuffer(GL_RENDERBUFFER_OES));
  // Wrong target, not a GL drawable.
  EXPECT_FALSE(ctx->renderbufferStorage(GL_FRAMEBUFFER_OES, layer));
  id plain = alloc_init(CALayer_class());
  EXPECT_FALSE(ctx->renderbufferStorage(GL_RENDERBUFFER_OES, plain));
  EXPECT_FALSE(ctx->renderbufferStorage(GL_RENDERBUFFER_OES, nullptr));
  plain->release();
  // No renderbuffer bound.
  oes().BindRenderbuffer(GL_RENDERBUFFER_OES, 0);
  EXPECT_FALSE(ctx->renderbufferStorage(GL_RENDERBUFFER_OES, layer));
  oes().BindRenderbuffer(GL_RENDERBUFFER_OES, rb);
  paint();
  // Another context current: this one refuses.
  EAGLContext* other = new_context(kEAGLRenderingAPIOpenGLES1);
  ASSERT_NE(other, nullptr);
  ASSERT_TRUE(EAGLContext::setCurrentContext(other));
  EXPECT_FALSE(ctx->presentRenderbuffer(GL_RENDERBUFFER_OES));
  ASSERT_TRUE(EAGLContext::setCurrentContext(ctx));
  other->release();
  EXPECT_TRUE(frames.frames.empty());
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(EaglInit, ApiVersionsAndFailure) {
  EAGLContext* es2 = new_context(kEAGLRenderingAPIOpenGLES2);
  ASSERT_NE(es2, nullptr);
  EXPECT_EQ(es2->API(), 2);
  es2->release();

  testing::internal::CaptureStderr();
  EAGLContext* bad = new_context(3);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(bad, nullptr);
  EXPECT_NE(err.find("unsupported API version"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;

  // A context that was never initialised cannot be made current.
  auto* raw = static_cast<EAGLContext*>(msgSend(EAGLContext_class(), sel_registerName("alloc")));
  EXPECT_FALSE(EAGLContext::setCurrentContext(raw));
  raw->release();
}

// No frame can be read from an incomplete framebuffer: the presenter is told why at once, instead
// of waiting for a frame that cannot come; the run, not the context, decides that it ends.
TEST_F(Eagl, AnIncompleteFramebufferEndsTheRunAtOnce) {
  paint();
  GLuint depth = 0;
  oes().GenRenderbuffers(1, &depth);
  oes().BindRenderbuffer(GL_RENDERBUFFER_OES, depth);
  // Of another size than the colour buffer.
  proc<PFNGLRENDERBUFFERSTORAGEOESPROC>("glRenderbufferStorageOES")(GL_RENDERBUFFER_OES, GL_DEPTH_COMPONENT16_OES, 16,
                                                                    16);
  oes().FramebufferRenderbuffer(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES, depth);
  oes().BindRenderbuffer(GL_RENDERBUFFER_OES, rb);
  host::RunLoop::main().reset(host::RunLoop::Clock::Virtual);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(ctx->presentRenderbuffer(GL_RENDERBUFFER_OES));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(frames.error(), "the framebuffer is incomplete: no frame can be read from it");
  EXPECT_FALSE(host::RunLoop::main().stop_requested());
  EXPECT_TRUE(frames.frames.empty());
  oes().DeleteRenderbuffers(1, &depth);
}

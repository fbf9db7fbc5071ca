// The launching sequence on the controller, in this process: what it makes, in which order it
// keeps it, and what a launch without the view leaves behind.
#include <gtest/gtest.h>

#include "graphics/errors.hpp"
#include "host/eagl/EAGLContext.hpp"
#include "host/foundation/NSTimer.hpp"
#include "host/foundation/run_loop.hpp"
#include "host/quartz/CALayer.hpp"
#include "host/uikit/UIApplication.hpp"
#include "painting/emblem.hpp"
#include "painting/tiles.hpp"
#include "platform/EAGLContext.hpp"
#include "platform/shell/ViewDelegator.hpp"
#include "platform/shell/WrapCore.hpp"
#include "platform/shell/app_delegate.hpp"
#include "platform/shell/method_table.hpp"
#include "platform/shell/start.hpp"
#include "support/app_support.hpp"
#include "support/expect_error.hpp"
#include "support/gl_fixture.hpp"
#include "support/in_process.hpp"

namespace {

// A delegate made as the nib makes it, with its controller; the view connected when asked.
struct Launchable {
  // The order matters: the process state is reset first, then the delegate and the view are made,
  // and the connection is sent as a message to the delegate. The controller is taken from the
  // delegate's logic() last. If the delegate carries another kind of logic, the cast leaves c
  // null, which is why each test asserts l.c before using it.
  explicit Launchable(bool connect_view) {
    qvtest::start_fresh();
    delegate = host::alloc_init(qv::shell::Quorctlr_class());
    view = host::UIView::make(qv::shell::ViewDelegatorGL_class(), {{0, 0}, {320, 480}});
    if (connect_view) host::msgSend(delegate, host::sel_registerName("setDelegator:"), view);
    c = std::dynamic_pointer_cast<qv::Quorctlr>(static_cast<qv::shell::WrapCore*>(delegate)->logic());
  }
  host::id delegate = nullptr;
  host::UIView* view = nullptr;
  std::shared_ptr<qv::Quorctlr> c;
};

// Pixel (x, y) of a bitmap, top row first, as 0xRRGGBBAA.
std::uint32_t bitmap_pixel(const qv::CgContext::Ctx& ctx, int width, int x, int y) {
  // Rows are taken as packed, four bytes a pixel with no padding. With width 512, pixel (2, 2)
  // starts at byte (2 * 512 + 2) * 4 = 4104.
  const auto* p = static_cast<const std::uint8_t*>(ctx.data.data()) + (std::size_t(y) * std::size_t(width) + x) * 4;
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

}  // namespace

TEST(Launching, AcquiresEverythingButTheFramebufferAndTheTextures) {
  // Launching changes state shared by the whole process, such as the application object, the main
  // run loop and the table of wrapped objects. The child keeps those changes away from other
  // tests, and its outcome is checked at the end.
  auto r = qvtest::in_child([] {
    Launchable l(true);
    ASSERT_TRUE(l.c);
    // The recorder must exist before launching starts, or an early GL call would go unseen.
    qvtest::GlRecorder gl;
    l.c->applicationDidFinishLaunching_(qv::null_wrappee());
    EXPECT_TRUE(gl.calls().empty()) << "launching makes no GL call; the first is the layout's";

    EXPECT_EQ(host::UIApplication::sharedApplication()->statusBarStyle(), 2);
    EXPECT_TRUE(l.view->layer()->isOpaque());
    ASSERT_TRUE(l.c->theGlctx);
    // The cast gives null for a native object of another class, so the assertion has to come
    // before the API is read.
    auto* ctx = dynamic_cast<host::EAGLContext*>(qv::unwrapNative(*l.c->theGlctx));
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(ctx->API(), 1);

    // [512 x 256 atlas, 512 x 512 emblem], each pixel image over its bitmap's memory.
    ASSERT_EQ(l.c->theCgctxs.size(), 2u);
    ASSERT_EQ(l.c->thePixmaps.size(), 2u);
    const int heights[] = {256, 512};
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE(i);
      const auto& bitmap = l.c->cgctx(i);
      const auto& image = l.c->pixmap(i);
      // Four bytes a pixel: 512 * 256 * 4 = 524288 for the atlas and twice that for the emblem.
      EXPECT_EQ(bitmap.data.byte_size(), 512 * heights[i] * 4);
      EXPECT_EQ(image.format, qv::Tag::rgba);
      EXPECT_EQ(image.width, 512);
      EXPECT_EQ(image.height, heights[i]);
      EXPECT_EQ(image.raw.data(), bitmap.data.data()) << "no pixel is copied";
    }
    // Painted: the tiles' ground in context 0, the emblem's ground in context 1.
    EXPECT_TRUE(qvtest::near(bitmap_pixel(l.c->cgctx(0), 512, 2, 2), qv::tile_color))
        << qvtest::hex(bitmap_pixel(l.c->cgctx(0), 512, 2, 2));
    EXPECT_TRUE(qvtest::near(bitmap_pixel(l.c->cgctx(1), 512, 2, 2), qv::psi_background_color))
        << qvtest::hex(bitmap_pixel(l.c->cgctx(1), 512, 2, 2));

    // Texture names, the framebuffer and the first tick come with the view's layout, so all three
    // still have their starting values here.
    EXPECT_TRUE(l.c->theTexids.empty());
    EXPECT_EQ(l.c->ticks, 0);
    EXPECT_EQ(l.c->view_framebuffer, 0u);

    ASSERT_EQ(host::RunLoop::main().timer_count(), 1u);
    host::NSTimer* timer = nullptr;
    // The timer is looked up among the wrapped objects, where the cast skips entries of other
    // classes. The count of one checked above means that no second timer is waiting in the run
    // loop.
    for (int i = 0; i < qv::g_corewrap_ct; ++i)
      if (auto* t = dynamic_cast<host::NSTimer*>(qv::g_core_wrapper[i].object)) timer = t;
    ASSERT_NE(timer, nullptr);
    EXPECT_DOUBLE_EQ(timer->timeInterval(), 1.0 / 24.0);
    // The timer calls the native delegate object, not the C++ controller behind it, so each tick
    // arrives as a drawView: message.
    EXPECT_EQ(timer->target(), l.delegate);
    EXPECT_STREQ(host::sel_getName(timer->selector()), "drawView:");
    EXPECT_EQ(timer->userInfo(), nullptr);
    EXPECT_TRUE(timer->repeats());
  });
  EXPECT_CHILD_PASSED(r);
}

TEST(Launching, WithoutAConnectedViewFailsBeforeAnyGlObjectExists) {
  auto r = qvtest::in_child([] {
    Launchable l(false);
    ASSERT_TRUE(l.c);
    // The missing view must be noticed before the context, the bitmaps and the timer are made. The
    // checks below would find any of them left behind by a launch that stopped later.
    expect_failure([&] { l.c->applicationDidFinishLaunching_(qv::null_wrappee()); },
                   "Initialization error: no delegator (Quorvelle.nib)");
    EXPECT_FALSE(l.c->theGlctx);
    EXPECT_TRUE(l.c->theCgctxs.empty());
    EXPECT_TRUE(l.c->thePixmaps.empty());
    EXPECT_EQ(host::RunLoop::main().timer_count(), 0u);
  });
  EXPECT_CHILD_PASSED(r);
}

/*
 * Exercises the proxies through which the logic reaches host objects. A call such as wrapNative
 * looks up a factory by name, builds a proxy around a retained raw reference and records the pair
 * in the table g_core_wrapper, counted by g_corewrap_ct; unwrapNative leads back from the proxy to
 * the object. The table and the main run loop are shared by the whole process, so the fixture
 * resets both before and after each test, and tests may rely on exact counts and slot numbers.
 * Drawing runs in a child process.
 */
#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics/GlFramebuffer.hpp"
#include "host/base/presenter.hpp"
#include "host/eagl/EAGLContext.hpp"
#include "host/foundation/NSTimer.hpp"
#include "host/foundation/run_loop.hpp"
#include "host/runtime/autorelease.hpp"
#include "host/runtime/encoding.hpp"
#include "host/uikit/UIApplication.hpp"
#include "platform/CaLayer.hpp"
#include "platform/EAGLContext.hpp"
#include "platform/EAGLContext_native.hpp"
#include "platform/NsTimer.hpp"
#include "platform/UiApplication.hpp"
#include "platform/UiView.hpp"
#include "platform/native_values.hpp"
#include "platform/shell/start.hpp"
#include "support/app_support.hpp"
#include "support/painted.hpp"
#include "support/support.hpp"

using namespace qv;

namespace {

// Platform objects that reach the logic are never released; the proxies of finished tests are
// kept here (leaked on purpose) so that they stay reachable, as they do in the application.
std::vector<std::shared_ptr<Wrapper>>& kept() {
  // A plain static vector would be destroyed at exit and would end its proxies then; this heap
  // vector is never deleted, so their destructors do not run.
  static auto* v = new std::vector<std::shared_ptr<Wrapper>>();
  return *v;
}

// A platform object that counts the ticks it receives and remembers their sender.
struct TickTarget : host::Object {
  explicit TickTarget(host::Class* cls) : Object(cls) {}
  int ticks = 0;
  host::id last_sender = nullptr;
};

host::Class* tick_target_class() {
  // The class is defined on the first call and the same pointer is returned afterwards, so the
  // name is registered only once.
  static host::Class* cls = [] {
    // The third argument is the allocator: alloc builds a TickTarget, which is what makes the
    // static_cast in drawView: valid.
    host::Class* c = host::Class::define("PxTickTarget", host::NSObject_class(),
                                         [](host::Class* k) -> host::Object* { return new TickTarget(k); });
    c->addMethod(
        host::sel_registerName("drawView:"),
        [](host::id self, host::SEL, host::id sender) -> host::id {
          auto* t = static_cast<TickTarget*>(self);
          ++t->ticks;
          t->last_sender = sender;
          return nullptr;
        },
        host::type_encoding<void(host::id, host::SEL, host::id)>());
    return c;
  }();
  return cls;
}

class Proxies : public ::testing::Test {
protected:
  void SetUp() override {
    // The table is emptied before the units are set up, so that the first wrap of a test lands in
    // slot 0.
    clear_registry();
    qv::shell::init_units();
    host::RunLoop::main().reset(host::RunLoop::Clock::Virtual);
  }
  void TearDown() override {
    host::RunLoop::main().reset(host::RunLoop::Clock::Virtual);
    clear_registry();
  }
  static void clear_registry() {
    // Walks every slot rather than the first g_corewrap_ct. Each proxy is copied to kept() before
    // its slot is overwritten, because the table may hold the last reference to it.
    for (auto& e : g_core_wrapper) {
      if (e.proxy) kept().push_back(e.proxy);
      e = CoreWrapEntry{};
    }
    g_corewrap_ct = 0;
  }
  // A 320 x 480 view at (0, 0), as its recorded proxy.
  std::shared_ptr<UiView::Proxy> view_proxy(host::UIView** out = nullptr, host::Class* cls = host::UIView_class()) {
    host::UIView* v = host::UIView::make(cls, {{0, 0}, {320, 480}});
    // The cast gives null when the wrap fails or the factory builds another proxy type, so callers
    // check the result before using it.
    auto p = std::dynamic_pointer_cast<UiView::Proxy>(wrapNative("UIView.wrap", v));
    v->release();  // the raw reference keeps it
    // The caller gets a borrowed pointer: the local reference is already released, so it must not
    // release the view again.
    if (out) *out = v;
    return p;
  }
};

}  // namespace

TEST(NativeValues, SelectorsFromNamesWithAndWithoutApostrophes) {
  // Each apostrophe in the logic's name becomes a colon, so a name with two arguments gives a
  // selector with two colons.
  EXPECT_EQ(SEL_val("renderbufferStorage'fromDrawable'"), host::sel_registerName("renderbufferStorage:fromDrawable:"));
  EXPECT_EQ(SEL_val("drawView'"), host::sel_registerName("drawView:"));
  EXPECT_EQ(SEL_val("layer"), host::sel_registerName("layer"));
  EXPECT_STREQ(host::sel_getName(SEL_val("layer")), "layer");
}

TEST(NativeValues, FourTuplesBooleansAndIntegers) {
  // All four numbers have exact binary forms, so plain equality is enough after the round trip.
  auto [a, b, c, d] = Fourtuple_val(Val_fourtuple(1.5, -2.0, 3.25, 4.0));
  EXPECT_EQ(a, 1.5);
  EXPECT_EQ(b, -2.0);
  EXPECT_EQ(c, 3.25);
  EXPECT_EQ(d, 4.0);
  EXPECT_EQ(Bool_val(true), YES);
  EXPECT_EQ(Bool_val(false), NO);
  EXPECT_TRUE(Val_bool(BOOL(2)));  // any non-zero BOOL is true
  EXPECT_FALSE(Val_bool(NO));
  EXPECT_EQ(Val_long(Long_val(-7)), -7);
}

TEST_F(Proxies, EachUnitPublishesItsFactory) {
  // A plain host object is enough here, since only the C++ type of each proxy is checked, not the
  // class of what it wraps.
  host::Object thing("Thing");
  RawRef r = wrapRawNative(&thing);
  // find_as answers null for an unknown name and the result is dereferenced at once, so init_units
  // in SetUp must have published these factories.
  auto make = [&](const char* name) { return (*Named::find_as<WrapperFactory>(name))(r); };
  EXPECT_TRUE(std::dynamic_pointer_cast<UiApplication::Proxy>(make("UIApplication.wrap")));
  EXPECT_TRUE(std::dynamic_pointer_cast<UiView::Proxy>(make("UIView.wrap")));
  EXPECT_TRUE(std::dynamic_pointer_cast<CaLayer::Proxy>(make("CALayer.wrap")));
  EXPECT_TRUE(std::dynamic_pointer_cast<NsTimer::Proxy>(make("NSTimer.wrap")));
  EXPECT_TRUE(std::dynamic_pointer_cast<EAGLContext::Proxy>(make("EAGLContext.wrap")));
  EXPECT_EQ(make("CALayer.wrap")->contents(), r);
}

TEST_F(Proxies, SharedApplicationWrapsAnewEachTimeAndKeepsTheStatusBarStyle) {
  auto a = UiApplication::sharedApplication();
  auto b = UiApplication::sharedApplication();
  ASSERT_TRUE(a && b);
  // Two proxies stand for one application object, and each call adds its own table entry, hence
  // the count of 2.
  EXPECT_NE(a, b);
  EXPECT_EQ(g_corewrap_ct, 2);
  EXPECT_EQ(unwrapNative(*a), host::UIApplication::sharedApplication());
  EXPECT_EQ(unwrapNative(*b), unwrapNative(*a));
  a->setStatusBarStyle_(2);
  // The style is kept by the host object and not by the proxy, so a value set through one proxy is
  // read through the other.
  EXPECT_EQ(b->statusBarStyle(), 2);
  EXPECT_EQ(host::UIApplication::sharedApplication()->statusBarStyle(), 2);
}

TEST_F(Proxies, ViewFrameLayerAndRedraw) {
  host::UIView* v = nullptr;
  auto view = view_proxy(&v);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->frame(), (Rect{0.0, 0.0, 320.0, 480.0}));
  view->setNeedsDisplay();
  EXPECT_TRUE(v->needsDisplay());

  auto l1 = view->layer();
  auto l2 = view->layer();
  ASSERT_TRUE(l1 && l2);
  EXPECT_NE(l1, l2);
  // Slot 0 holds the view from view_proxy, and the two layer calls fill slots 1 and 2.
  EXPECT_EQ(g_corewrap_ct, 3);
  EXPECT_EQ(g_core_wrapper[1].proxy, l1);
  EXPECT_EQ(g_core_wrapper[2].proxy, l2);
  EXPECT_EQ(unwrapNative(*l1), v->layer());
  EXPECT_EQ(unwrapNative(*l2), v->layer());
  // The search returns the earliest entry for an object, so the second layer proxy is recorded but
  // not the one found.
  EXPECT_EQ(find_core_wrapper(v->layer()), l1);

  EXPECT_FALSE(l2->isOpaque());
  l1->setOpaque_(true);
  EXPECT_TRUE(l2->isOpaque());
  EXPECT_TRUE(v->layer()->isOpaque());
}

TEST_F(Proxies, MessagesToNilAnswerZero) {
  // An empty RawRef plays the part of nil: getters give zero values, setters do nothing, and the
  // table stays untouched.
  UiView::Proxy view{RawRef{}};
  EXPECT_EQ(view.frame(), Rect{});
  EXPECT_EQ(view.layer(), nullptr);  // no object, so no proxy and no entry
  CaLayer::Proxy layer{RawRef{}};
  layer.setOpaque_(true);
  EXPECT_FALSE(layer.isOpaque());
  UiApplication::Proxy app{RawRef{}};
  EXPECT_EQ(app.statusBarStyle(), 0);
  EXPECT_EQ(g_corewrap_ct, 0);
}

TEST_F(Proxies, ATimerWithoutAPlatformTargetIsNotMade) {
  std::shared_ptr<NsTimer::Proxy> t;
  std::string out = qvtest::capture_stdout([&] {
    // The container of null_wrappee is null, so there is no object to send the selector to. The
    // call prints its line and returns before a timer is scheduled or a proxy recorded.
    t = NsTimer::scheduledTimerWithTimeInterval_target_selector_userInfo_repeats_(1.0 / 24, *null_wrappee(),
                                                                                  "drawView'", *null_wrappee(), true);
  });
  EXPECT_EQ(out, "NSTimer_scheduledTimer5: unwrapped target\n");
  EXPECT_EQ(t, nullptr);
  EXPECT_EQ(host::RunLoop::main().timer_count(), 0u);
  EXPECT_EQ(g_corewrap_ct, 0);
}

TEST_F(Proxies, ATimerCallsItsTargetsContainerWithItselfAsSender) {
  auto* target = static_cast<TickTarget*>(host::alloc_init(tick_target_class()));
  Wrappee controller;
  // The timer's platform target is the object in the controller's container, not the controller
  // itself, as the target() check below shows.
  controller.setContainer(wrapRawNative(target));
  target->release();  // the container reference keeps it

  auto t = NsTimer::scheduledTimerWithTimeInterval_target_selector_userInfo_repeats_(1.0 / 24, controller, "drawView'",
                                                                                     *null_wrappee(), true);
  ASSERT_TRUE(t);
  auto* timer = dynamic_cast<host::NSTimer*>(unwrapNative(*t));
  ASSERT_NE(timer, nullptr);
  // null_wrappee as user info arrives at the host timer as a null pointer.
  EXPECT_EQ(timer->userInfo(), nullptr);
  EXPECT_EQ(timer->target(), target);
  EXPECT_EQ(timer->selector(), host::sel_registerName("drawView:"));
  EXPECT_TRUE(timer->repeats());
  EXPECT_EQ(timer->timeInterval(), 1.0 / 24);
  // The proxy was recorded, so a tick's sender is found again as the same proxy.
  EXPECT_EQ(find_core_wrapper(timer), t);

  // With an interval of 1/24 s the ticks fall at 1/24, 2/24 and so on; the 24th is due at 1.0 s,
  // the very end of the run, and is counted.
  host::RunLoop::main().run_for(1.0);
  EXPECT_EQ(target->ticks, 24);
  EXPECT_EQ(target->last_sender, timer);
  host::RunLoop::main().reset(host::RunLoop::Clock::Virtual);  // the timer lets go of its target
  target->release();                                           // the local controller's reference
}

TEST_F(Proxies, ContextFromAllocDrawsIntoALayerAndPresents) {
  // In a child, so that this process never starts the GL driver's threads: the child of a later
  // test, forked without them, would wait on them for ever.
  EXPECT_CHILD_PASSED(qvtest::in_child([&] {
    EXPECT_EQ(EAGLContext::int_of_api(EAGLContext::Api::OpenGLES1), 1);
    EXPECT_EQ(EAGLContext::int_of_api(EAGLContext::Api::OpenGLES2), 2);

    std::shared_ptr<EAGLContext::Proxy> empty = EAGLContext::alloc();
    std::shared_ptr<EAGLContext::Proxy> ctx;
    {
      host::AutoreleaseScope pool;
      // The proxy from alloc holds no object. The init call makes the host context and returns a
      // second proxy for it, leaving the first one empty.
      ctx = empty->initWithAPI_(EAGLContext::Api::OpenGLES1);
    }
    ASSERT_TRUE(ctx);
    EXPECT_NE(ctx, empty);
    EXPECT_TRUE(empty->contents().is_null());
    EXPECT_EQ(g_corewrap_ct, 1);
    auto* native = dynamic_cast<host::EAGLContext*>(unwrapNative(*ctx));
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(native->API(), 1);
    EXPECT_EQ(native->retainCount(), 1);  // the pool took back alloc's; the proxy's reference remains

    // The framebuffer calls below act on the current context, so it has to be set before the first
    // of them.
    ASSERT_TRUE(EAGLContext::setCurrentContext_(ctx));
    host::UIView* v = nullptr;
    auto view = view_proxy(&v, qvtest::gl_view_class());
    // A scale of 2 turns the 320 x 480 point view into 640 x 960 pixels, the size read back from
    // the renderbuffer below.
    v->setContentScaleFactor(2);
    const std::uint32_t fb = GlFramebuffer::gen_framebuffer(), rb = GlFramebuffer::gen_renderbuffer();
    GlFramebuffer::bind_framebuffer(Tag::framebuffer, fb);
    GlFramebuffer::bind_renderbuffer(Tag::renderbuffer, rb);
    // Storage goes to the renderbuffer bound at this moment, so the bind comes first.
    EXPECT_TRUE(ctx->renderbufferStorage_fromDrawable_(Tag::renderbuffer, view->layer()));
    GlFramebuffer::framebuffer_renderbuffer(Tag::framebuffer, Tag::color0, Tag::renderbuffer, rb);
    EXPECT_EQ(GlFramebuffer::get_renderbuffer_parameter(Tag::renderbuffer, Tag::width), 640);
    EXPECT_EQ(GlFramebuffer::get_renderbuffer_parameter(Tag::renderbuffer, Tag::height), 960);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);

    host::MemoryPresenter frames;
    host::set_presenter(&frames);
    EXPECT_FALSE(ctx->presentRenderbuffer_(Tag::framebuffer));  // not a renderbuffer target
    EXPECT_TRUE(ctx->presentRenderbuffer_(Tag::renderbuffer));
    // The presenter is a local object, so the host must let go of it before it leaves scope.
    host::set_presenter(nullptr);
    ASSERT_EQ(frames.frames.size(), 1u);
    EXPECT_EQ(frames.frames[0].width, 640);
    // The middle of the 640 x 960 frame; the value is the opaque green of the clear, in the order
    // red, green, blue, alpha.
    EXPECT_EQ(frames.frames[0].pixel(320, 480), 0x00ff00ffu);

    // The buffers belong to the current context and are deleted while it is still set.
    GlFramebuffer::delete_renderbuffer(rb);
    GlFramebuffer::delete_framebuffer(fb);
    EXPECT_TRUE(EAGLContext::setCurrentContext_(nullptr));
  }));
}

TEST_F(Proxies, AContextTheHostCannotMakeIsTheEmptyValue) {
  std::shared_ptr<EAGLContext::Proxy> ctx;
  testing::internal::CaptureStderr();
  {
    host::AutoreleaseScope pool;
    ctx = EAGLContext_initWithAPI_(RawRef{}, 3);  // no API of that number
  }
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(ctx, nullptr);
  EXPECT_EQ(g_corewrap_ct, 0);
  EXPECT_NE(err.find("unsupported API version"), std::string::npos);
}

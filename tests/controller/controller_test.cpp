/*
 * Exercises Quorctlr without a window or a drawing context: how its factory builds it, how its
 * indexed accessors fail, and how its methods are reached by name. Calls by name take two routes.
 * call() carries its arguments and result as std::any, while call_callback() hands over one
 * platform object directly. Most tests build their own controller on the stack, and only the first
 * goes through the named factory, so no controller is passed from one test to another.
 */
#include <gtest/gtest.h>

#include <any>
#include <climits>

#include "controller/Quorctlr.hpp"
#include "graphics/errors.hpp"
#include "support/expect_error.hpp"

using namespace qv;

namespace {

// Runs init() before looking the factory up by name. The dynamic cast gives null if the factory's
// product is not a Quorctlr, so the caller asserts on the result before using it.
std::shared_ptr<Quorctlr> made_by_factory(RawRef container) {
  Quorctlr::init();
  const auto* factory = Named::find_as<WrappeeFactory>("Quorctlr.wrapped");
  EXPECT_NE(factory, nullptr);
  return std::dynamic_pointer_cast<Quorctlr>((*factory)(container));
}

}  // namespace

TEST(Quorctlr, FactoryMakesAControllerInItsInitialState) {
  auto c = made_by_factory(RawRef{0x1234});
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->container(), RawRef{0x1234});
  EXPECT_DOUBLE_EQ(c->interval, 1.0 / 24.0);
  EXPECT_TRUE(c->active);
  EXPECT_EQ(c->ticks, 0);
  EXPECT_EQ(c->curTexid, -1);
  EXPECT_EQ(c->curLighting, -1);
  EXPECT_EQ(c->view_framebuffer, 0u);
  EXPECT_EQ(c->view_renderbuffer, 0u);
  EXPECT_EQ(c->view_depthbuffer, 0u);
  EXPECT_EQ(c->backing_width, 0);
  EXPECT_EQ(c->backing_height, 0);
  EXPECT_TRUE(c->theCgctxs.empty() && c->thePixmaps.empty() && c->theTexids.empty());
  EXPECT_FALSE(c->theDelegator || c->theGlctx);
}

TEST(Quorctlr, AccessorsFailWithTheirMessages) {
  Quorctlr c;
  expect_failure([&] { c.delegator(); }, "Initialization error: no delegator (Quorvelle.nib)");
  expect_failure([&] { c.glctx(); }, "Initialization error: no OpenGL context");
  expect_failure([&] { c.cgctx(0); }, "Initialization error: too few CgContexts");
  expect_failure([&] { c.pixmap(0); }, "Initialization error: no GlPix");
  expect_failure([&] { c.texid(0); }, "Initialization error: too few texture ids");

  // Two ids make 0 and 1 the valid indices, so 2 and -1 probe just past each end. Both must give
  // the same message as the empty list did.
  c.set_texids({7, 9});
  EXPECT_EQ(c.texid(1), 9u);
  expect_failure([&] { c.texid(2); }, "Initialization error: too few texture ids");
  expect_failure([&] { c.texid(-1); }, "Initialization error: too few texture ids");
  c.set_cgctxs({CgContext::Ctx{}, CgContext::Ctx{Raw::Buffer{}, 5}});
  EXPECT_EQ(c.cgctx(1).native, 5u);
  expect_failure([&] { c.cgctx(2); }, "Initialization error: too few CgContexts");
  c.set_pixmaps({GlPix::Image{}, GlPix::Image{{}, 4, 8, {}}});
  EXPECT_EQ(c.pixmap(1).height, 8);
  expect_failure([&] { c.pixmap(2); }, "Initialization error: no GlPix");
}

// ticks starts at 5 rather than 0, so a callback that reset or advanced it would show at the end.
TEST(Quorctlr, LifecycleCallbacksOnlyToggleActive) {
  Quorctlr c;
  c.ticks = 5;
  // The type is spelled out because std::any_cast matches the stored type exactly and makes no
  // conversion to a base class.
  const std::any app = std::shared_ptr<LogicObject>(null_wrappee());
  c.call("applicationDidEnterBackground'", {&app, 1});
  EXPECT_FALSE(c.active);
  c.call("applicationDidReceiveMemoryWarning'", {&app, 1});
  EXPECT_FALSE(c.active);
  c.call("applicationWillEnterForeground'", {&app, 1});
  EXPECT_TRUE(c.active);
  EXPECT_EQ(c.ticks, 5);
}

// call_callback() accepts fewer names than call(): texbind and delegator are methods by name, yet
// both are refused here.
TEST(Quorctlr, TheShellReachesThePlatformCallbacksByNameWithTheirObject) {
  Quorctlr c;
  c.call_callback("applicationDidEnterBackground'", null_wrappee());
  EXPECT_FALSE(c.active);
  c.call_callback("applicationWillEnterForeground'", null_wrappee());
  EXPECT_TRUE(c.active);
  // Only the callbacks that take one platform object go this way.
  for (const char* name : {"drawView", "setDelegator'", "texbind", "delegator"})
    expect_failure([&] { c.call_callback(name, null_wrappee()); }, std::string("Quorctlr: no callback ") + name);
}

TEST(Quorctlr, EveryPublicMethodIsReachableByName) {
  const char* names[] = {"delegator",
                         "setDelegator'",
                         "glctx",
                         "set_glctx",
                         "cgctx",
                         "set_cgctxs",
                         "pixmap",
                         "set_pixmaps",
                         "texid",
                         "set_texids",
                         "delete_texids",
                         "texbind",
                         "applicationDidFinishLaunching'",
                         "applicationDidEnterBackground'",
                         "applicationWillEnterForeground'",
                         "applicationDidReceiveMemoryWarning'",
                         "viewLayoutSubviews'",
                         "drawView'",
                         "draw_weekday_view",
                         "draw_weekend_view",
                         "draw_background",
                         "lighting",
                         "perspective",
                         "orthographic"};
  // The names listed above are distinct, so equal sizes plus finding each one mean the two sets
  // match. A method added to or removed from the table must be changed here too.
  auto known = Quorctlr::method_names();
  EXPECT_EQ(known.size(), std::size(names));
  for (const char* n : names) EXPECT_NE(std::find(known.begin(), known.end(), n), known.end()) << n;

  Quorctlr c;
  const std::any ids = std::vector<std::uint32_t>{3, 4};
  c.call("set_texids", {&ids, 1});
  const std::any one = 1;
  EXPECT_EQ(std::any_cast<std::uint32_t>(c.call("texid", {&one, 1})), 4u);
  expect_failure([&] { c.call("delegator"); }, "Initialization error: no delegator (Quorvelle.nib)");
  // The method's name ends in a prime, and lookup needs the exact spelling.
  expect_failure([&] { c.call("drawView"); }, "Quorctlr: no method drawView");
  expect_failure([&] { c.call("make_current"); }, "Quorctlr: no method make_current");
  EXPECT_THROW(c.call("texid"), Invalid_argument);  // missing argument
}

TEST(Quorctlr, ByNameIntegersOutsideIntFailInsteadOfWrapping) {
  Quorctlr c;
  c.set_texids({7, 9});
  const std::any in_range = std::int64_t{1};
  EXPECT_EQ(std::any_cast<std::uint32_t>(c.call("texid", {&in_range, 1})), 9u);
  // 2^32 + 1 would wrap to 1, the name 9.
  for (const char* name : {"texid", "cgctx", "pixmap", "texbind", "lighting"}) {
    // The other two values lie one step outside int, at 2147483648 and -2147483649. The arithmetic
    // is done in int64_t, since in int it would overflow before the call.
    for (std::int64_t v : {(std::int64_t{1} << 32) + 1, std::int64_t{INT_MAX} + 1, std::int64_t{INT_MIN} - 1}) {
      SCOPED_TRACE(std::string(name) + " " + std::to_string(v));
      const std::any arg = v;
      try {
        c.call(name, {&arg, 1});
        ADD_FAILURE() << "no error";
      } catch (const Invalid_argument& e) {
        EXPECT_EQ(e.message(), std::string("Quorctlr.") + name);
      }
    }
  }
  // None of the fifteen refused calls, texbind and lighting among them, may leave a trace in the
  // controller's state.
  EXPECT_EQ(c.curTexid, -1);
  EXPECT_EQ(c.curLighting, -1);
}

/*
 * Tests the named-value store and the table of wrapped objects without any real platform unit.
 * Named::publish stores a factory, wrapNative finds it by name, retains the object and records the
 * new proxy, and find_core_wrapper searches what was recorded. The table and its count are global,
 * so the fixture clears them around each test.
 */
#include <gtest/gtest.h>

#include "host/runtime/object.hpp"
#include "platform/wrap.hpp"
#include "support/support.hpp"

using namespace qv;

namespace {

class Registry : public ::testing::Test {
protected:
  void SetUp() override {
    // The table is append-only in the application; each test starts from an empty one.
    for (auto& e : g_core_wrapper) e = CoreWrapEntry{};
    g_corewrap_ct = 0;
    // This factory builds a bare Wrapper, enough to test the bookkeeping by itself.
    Named::publish("Test.wrap", WrapperFactory([](RawRef r) { return std::make_shared<Wrapper>(r); }));
  }
  void TearDown() override { SetUp(); }
};

}  // namespace

TEST_F(Registry, NamedValues) {
  EXPECT_EQ(Named::find("Nothing.here"), nullptr);
  Named::publish("Answer", 42);
  ASSERT_NE(Named::find_as<int>("Answer"), nullptr);
  EXPECT_EQ(*Named::find_as<int>("Answer"), 42);
}

TEST_F(Registry, RawReferencesRetainOnceAndUnwrapToTheSameObject) {
  host::Object thing("Thing");
  host::Object* obj = &thing;
  RawRef r = wrapRawNative(obj);
  // One reference from construction and one from the wrap.
  EXPECT_EQ(obj->retainCount(), 2);
  EXPECT_EQ(unwrapRawNative(r), obj);
  EXPECT_EQ(unwrapRawNative(RawRef{}), nullptr);
  EXPECT_TRUE(null_wrappee()->container().is_null());
  EXPECT_EQ(unwrapRawNative(null_wrappee()->container()), nullptr);
}

TEST_F(Registry, WrapRecordsAndFindsTheFirstProxy) {
  host::Object obj("Thing");
  EXPECT_EQ(find_core_wrapper(&obj), nullptr);
  auto p1 = wrapNative("Test.wrap", &obj);
  auto p2 = wrapNative("Test.wrap", &obj);
  ASSERT_TRUE(p1 && p2);
  EXPECT_NE(p1, p2);
  EXPECT_EQ(g_corewrap_ct, 2);
  EXPECT_EQ(find_core_wrapper(&obj), p1);
  EXPECT_EQ(unwrapNative(*p2), &obj);
  // One reference from construction plus one for each of the two wraps; a repeated wrap does not
  // share the first one's reference.
  EXPECT_EQ(obj.retainCount(), 3);
}

TEST_F(Registry, LookupFailureWritesItsLineAndRetainsNothing) {
  host::Object obj("Thing");
  std::shared_ptr<Wrapper> p;
  // A failed lookup leaves no trace on the object: its count stays at 1 and no slot is used.
  std::string out = qvtest::capture_stdout([&] { p = wrapNative("Nope.wrap", &obj); });
  EXPECT_EQ(out, "wrapNative lookup failure for Nope.wrap\n");
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(obj.retainCount(), 1);
  EXPECT_EQ(g_corewrap_ct, 0);
}

TEST_F(Registry, OverflowAfterSixteenStillReturnsAWorkingProxy) {
  host::Object objs[17] = {
      host::Object("A"), host::Object("A"), host::Object("A"), host::Object("A"), host::Object("A"), host::Object("A"),
      host::Object("A"), host::Object("A"), host::Object("A"), host::Object("A"), host::Object("A"), host::Object("A"),
      host::Object("A"), host::Object("A"), host::Object("A"), host::Object("A"), host::Object("A")};
  Named::publish("CALayer.wrap", WrapperFactory([](RawRef r) { return std::make_shared<Wrapper>(r); }));
  std::string quiet = qvtest::capture_stdout([&] {
    // These fill all sixteen slots without a message; the limit is reported only by the next wrap.
    for (int i = 0; i < 16; ++i) wrapNative("Test.wrap", &objs[i]);
  });
  EXPECT_EQ(quiet, "");
  std::shared_ptr<Wrapper> extra;
  std::string out = qvtest::capture_stdout([&] { extra = wrapNative("CALayer.wrap", &objs[16]); });
  EXPECT_EQ(out, "wrapNative table overflow for CALayer.wrap\n");
  EXPECT_EQ(g_corewrap_ct, 16);
  ASSERT_NE(extra, nullptr);
  EXPECT_EQ(unwrapNative(*extra), &objs[16]);
  // The seventeenth proxy unwraps as usual but has no slot, so a search by object cannot find it.
  EXPECT_EQ(find_core_wrapper(&objs[16]), nullptr);
}

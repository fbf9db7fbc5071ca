/*
 * Tests the object runtime: selectors, class registration, message sending with inheritance and
 * super, type encodings, and autorelease pools. Two small classes, a base and one derived from it,
 * write to a shared log from their methods, so a test can check which implementation ran and in
 * what order. The fixture registers them and then empties the log before each of its tests.
 * Objects are reference counted, and dropping the last reference runs dealloc, which is how the
 * pool tests see when a release happens.
 */
#include "host/runtime/runtime.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/desktop/frameworks.hpp"
#include "host/runtime/autorelease.hpp"
#include "host/runtime/encoding.hpp"

using namespace host;

namespace {

std::vector<std::string> g_log;

// Base "RtBase" answers init (logging) and greet:; "RtDerived" overrides init and calls super.
struct Classes {
  Class* base;
  Class* derived;
};

// Registers both classes on the first call and returns the same pair afterwards. The method bodies
// call classes() themselves, which works because they run after this initialisation has finished;
// sending them a message inside the initialiser would re-enter it.
const Classes& classes() {
  static Classes c = [] {
    Classes k{};
    k.base = Class::define("RtBase", NSObject_class());
    k.base->addMethod(
        sel_registerName("init"),
        [](id self, SEL, id) -> id {
          g_log.push_back("base init");
          return self;
        },
        type_encoding<id(id, SEL)>());
    k.base->addMethod(
        sel_registerName("greet:"),
        [](id self, SEL, id other) -> id {
          g_log.push_back(self->className() + " greets " + object_getClassName(other));
          return other;
        },
        type_encoding<id(id, SEL, id)>());
    k.base->addMethod(
        sel_registerName("dealloc"),
        [](id self, SEL, id) -> id {
          g_log.push_back("dealloc " + self->className());
          // The class passed is the one that defines this method, not the class of self. Lookup
          // starts above it, so passing RtDerived for a derived object would find this same method
          // again and recurse without end.
          return msgSendSuper(self, classes().base, sel_registerName("dealloc"));
        },
        type_encoding<void(id, SEL)>());
    k.base->addClassMethod(
        sel_registerName("kind"), [](id, SEL, id) -> id { return classes().derived; },
        type_encoding<Class*(id, SEL)>());
    k.derived = Class::define("RtDerived", k.base);
    k.derived->addMethod(
        sel_registerName("init"),
        [](id self, SEL, id) -> id {
          // Logs after super returns, so the base entry comes first.
          id s = msgSendSuper(self, classes().derived, sel_registerName("init"));
          g_log.push_back("derived init");
          return s;
        },
        type_encoding<id(id, SEL)>());
    return k;
  }();
  return c;
}

class Runtime : public ::testing::Test {
protected:
  void SetUp() override {
    // Registration must come before any lookup by name, as tests may run alone or in another
    // order.
    classes();
    g_log.clear();
  }
};

}  // namespace

TEST_F(Runtime, SelectorsAreUniqueByName) {
  SEL a = sel_registerName("renderbufferStorage:fromDrawable:");
  // The name is built at run time in another buffer, so equality here depends on the text and not
  // on the address of a literal.
  EXPECT_EQ(a, sel_registerName(std::string("renderbufferStorage:") + "fromDrawable:"));
  EXPECT_NE(a, sel_registerName("renderbufferStorage:"));
  EXPECT_STREQ(sel_getName(a), "renderbufferStorage:fromDrawable:");
}

TEST_F(Runtime, ClassesAreFoundByNameAndNamesAreTakenOnce) {
  EXPECT_EQ(Class::named("RtDerived"), classes().derived);
  EXPECT_EQ(Class::named("RtNothing"), nullptr);
  // Defining a taken name yields nullptr instead of replacing or returning the existing class.
  EXPECT_EQ(Class::define("RtBase", NSObject_class()), nullptr);
  EXPECT_TRUE(classes().derived->isSubclassOf(classes().base));
  EXPECT_TRUE(classes().derived->isSubclassOf(NSObject_class()));
  EXPECT_FALSE(classes().base->isSubclassOf(classes().derived));
  host::register_frameworks();  // start-up registers every framework's classes
  for (const char* name : {"NSObject", "UIView", "UIWindow", "UIApplication", "CALayer", "CAEAGLLayer", "EAGLContext",
                           "NSTimer", "NSAutoreleasePool"})
    EXPECT_NE(Class::named(name), nullptr) << name;
}

TEST_F(Runtime, AllocInitRunsTheClassOwnInitThroughSuper) {
  id obj = alloc_init(classes().derived);
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(obj->getClass(), classes().derived);
  EXPECT_EQ(obj->className(), "RtDerived");
  EXPECT_EQ(g_log, (std::vector<std::string>{"base init", "derived init"}));
  obj->release();
  // alloc_init hands over one reference, so this release is the last. The inherited dealloc logs
  // the object's own class, RtDerived.
  EXPECT_EQ(g_log.back(), "dealloc RtDerived");
}

TEST_F(Runtime, SendingWithAndWithoutAnArgument) {
  id a = alloc_init(classes().base);
  id b = alloc_init(classes().derived);
  // Drops the entries the two inits made.
  g_log.clear();
  EXPECT_EQ(msgSend(a, sel_registerName("greet:"), b), b);
  EXPECT_EQ(msgSend(b, sel_registerName("greet:")), nullptr);  // inherited; no argument is nil
  EXPECT_EQ(g_log, (std::vector<std::string>{"RtBase greets RtDerived", "RtDerived greets nil"}));
  EXPECT_EQ(msgSend(a, sel_registerName("class")), classes().base);
  // Class methods are inherited by subclasses and found on the class, not the instance.
  EXPECT_EQ(msgSend(classes().derived, sel_registerName("kind")), classes().derived);
  // Asked of a class object, the question is about class methods; asked of an instance, about
  // instance methods. kind is therefore found on RtBase but not on a.
  EXPECT_TRUE(respondsToSelector(classes().base, sel_registerName("kind")));
  EXPECT_FALSE(respondsToSelector(a, sel_registerName("kind")));
  a->release();
  b->release();
}

TEST_F(Runtime, RespondsToSelectorAndUnknownSelectors) {
  id a = alloc_init(classes().derived);
  EXPECT_TRUE(respondsToSelector(a, sel_registerName("greet:")));
  // The colon is part of the selector's name, so greet and greet: are different selectors.
  EXPECT_FALSE(respondsToSelector(a, sel_registerName("greet")));
  EXPECT_FALSE(respondsToSelector(nullptr, sel_registerName("greet:")));
  EXPECT_TRUE(classes().derived->instancesRespondToSelector(sel_registerName("init")));
  try {
    msgSend(a, sel_registerName("frobnicate:"));
    // Reached when the send returns normally, which would otherwise let the test pass without
    // checking the message.
    ADD_FAILURE() << "no error";
  } catch (const UnrecognizedSelector& e) {
    EXPECT_STREQ(e.what(), "-[RtDerived frobnicate:]: unrecognized selector sent to instance");
  }
  // greet: is an instance method, so the class object does not answer it.
  EXPECT_THROW(msgSend(classes().base, sel_registerName("greet:")), UnrecognizedSelector);
  // A message to nil does nothing and answers nil.
  EXPECT_EQ(msgSend(nullptr, sel_registerName("frobnicate:")), nullptr);
  a->release();
}

TEST_F(Runtime, MethodsKeepTheirTypeEncodings) {
  const Method* m = classes().base->instanceMethod(sel_registerName("greet:"));
  ASSERT_NE(m, nullptr);
  // Read as: returns an object, 24 bytes of arguments, self at offset 0, the selector at 8 and the
  // object argument at 16.
  EXPECT_EQ(m->types, "@24@0:8@16");
  // The derived class does not override greet:, so lookup gives the very same Method and not a
  // copy.
  EXPECT_EQ(classes().derived->instanceMethod(sel_registerName("greet:")), m);
}

TEST(TypeEncoding, TheShellsMethodsOnBothHosts) {
  struct Row {
    std::string bits32, bits64, got32, got64;
  };
  using Sig1 = void(id, SEL, id);
  // The argument to type_encoding is the pointer size, so both layouts are checked on one machine.
  // long changes its letter as well, l at 4 bytes and q at 8. A signed char takes a 4-byte slot:
  // it starts at 16 on the 64-bit side and the total is 20.
  const Row rows[] = {
      {"@8@0:4", "@16@0:8", type_encoding<id(id, SEL)>(4), type_encoding<id(id, SEL)>(8)},
      {"v12@0:4@8", "v24@0:8@16", type_encoding<Sig1>(4), type_encoding<Sig1>(8)},
      {"v8@0:4", "v16@0:8", type_encoding<void(id, SEL)>(4), type_encoding<void(id, SEL)>(8)},
      {"#8@0:4", "#16@0:8", type_encoding<Class*(id, SEL)>(4), type_encoding<Class*(id, SEL)>(8)},
      {"l8@0:4", "q16@0:8", type_encoding<long(id, SEL)>(4), type_encoding<long(id, SEL)>(8)},
      {"v12@0:4l8", "v24@0:8q16", type_encoding<void(id, SEL, long)>(4), type_encoding<void(id, SEL, long)>(8)},
      {"v12@0:4c8", "v20@0:8c16", type_encoding<void(id, SEL, signed char)>(4),
       type_encoding<void(id, SEL, signed char)>(8)},
      {"v16@0:4d8", "v24@0:8d16", type_encoding<void(id, SEL, double)>(4), type_encoding<void(id, SEL, double)>(8)},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(r.got32, r.bits32);
    EXPECT_EQ(r.got64, r.bits64);
  }
  // Without an argument the host's own pointer size applies, so this line expects 8-byte pointers.
  EXPECT_EQ(type_encoding<void(id, SEL, id)>(), "v24@0:8@16");  // this host
}

TEST_F(Runtime, AutoreleasePoolsReleaseWhenTheyEndInnermostFirst) {
  id outer_obj = alloc_init(classes().base);
  id inner_obj = alloc_init(classes().derived);
  id kept = alloc_init(classes().base);
  // The second reference outweighs the release the pool will make, so kept survives with a count
  // of 1.
  kept->retain();
  g_log.clear();
  // Creating a pool object makes it the innermost one, and later autoreleases go to it.
  id outer = alloc_init(NSAutoreleasePool_class());
  msgSend(outer_obj, sel_registerName("autorelease"));
  msgSend(kept, sel_registerName("autorelease"));
  {
    AutoreleaseScope inner;
    EXPECT_EQ(autorelease_depth(), 2);
    // Goes to the inner scope's pool. The log stays empty until the scope closes, because
    // autorelease only postpones the release.
    autorelease(inner_obj);
    EXPECT_TRUE(g_log.empty());
  }
  EXPECT_EQ(g_log, (std::vector<std::string>{"dealloc RtDerived"}));
  EXPECT_EQ(autorelease_depth(), 1);
  // Ending an outer pool also ends any pool still open inside it.
  id forgotten = alloc_init(NSAutoreleasePool_class());
  (void)forgotten;
  EXPECT_EQ(autorelease_depth(), 2);
  // Also ends the forgotten pool, which is why that one is not released here. outer_obj loses its
  // last reference and is the one new entry in the log.
  outer->release();
  EXPECT_EQ(autorelease_depth(), 0);
  EXPECT_EQ(g_log, (std::vector<std::string>{"dealloc RtDerived", "dealloc RtBase"}));
  EXPECT_EQ(kept->retainCount(), 1);
  kept->release();
}

/*
 * Tests load_nib, which reads a small text format, makes the named objects and connects their
 * outlets by sending setter messages. Test classes are registered once, and their setters append
 * to a shared log that shows which connections were made and in what order. A test writes a nib
 * file into a temporary folder, loads it, then compares the Nib, the log and the error text.
 * Objects of a successful load are released by the test.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "host/runtime/encoding.hpp"
#include "host/uikit/nib.hpp"
#include "support/support.hpp"

using namespace host;

namespace {

// NbThing: an outlet "peer"; NbView: a view with an outlet "delegate"; NbNil: init yields nil.
struct NbThing : Object {
  explicit NbThing(Class* cls) : Object(cls) {}
  // Stored without a retain, so it does not keep the other object alive.
  id peer = nullptr;
  int inits = 0;
};

// One entry per logged outlet setter call, in order of sending; SetUp empties it.
std::vector<std::string> g_sent;

void define_classes() {
  // Class names are registered for the whole process and Class::define returns nullptr for a taken
  // name, so a second pass would add methods to a null class.
  static bool done = false;
  if (done) return;
  done = true;
  const std::string v1 = type_encoding<void(id, SEL, id)>();
  Class* thing = Class::define("NbThing", NSObject_class(), [](Class* k) -> Object* { return new NbThing(k); });
  thing->addMethod(
      sel_registerName("init"),
      [](id self, SEL, id) -> id {
        ++static_cast<NbThing*>(self)->inits;
        return self;
      },
      type_encoding<id(id, SEL)>());
  thing->addMethod(
      sel_registerName("setPeer:"),
      [](id self, SEL, id peer) -> id {
        static_cast<NbThing*>(self)->peer = peer;
        g_sent.push_back("setPeer: " + std::string(object_getClassName(peer)));
        return nullptr;
      },
      v1);
  Class* view = Class::define("NbView", UIView_class());
  view->addMethod(
      sel_registerName("setDelegate:"),
      [](id, SEL, id d) -> id {
        g_sent.push_back("setDelegate: " + std::string(object_getClassName(d)));
        return nullptr;
      },
      v1);
  Class* nil = Class::define("NbNil", NSObject_class());
  nil->addMethod(
      sel_registerName("init"),
      [](id self, SEL, id) -> id {
        // A failing init gives up the allocated object itself, because the caller gets nil and has
        // nothing left to release.
        self->release();
        return nullptr;
      },
      type_encoding<id(id, SEL)>());
  // Gives NbNil a peer outlet, so a connection from it names a known outlet and is skipped because
  // the object is nil.
  nil->addMethod(sel_registerName("setPeer:"), [](id, SEL, id) -> id { return nullptr; }, v1);
}

class NibTest : public ::testing::Test {
protected:
  void SetUp() override {
    define_classes();
    g_sent.clear();
    dir = qvtest::make_temp_dir("qv-nib");
  }
  std::string write(const std::string& text) {
    std::string path = dir + "/Quorvelle.nib";
    // The temporary stream closes at the end of this statement, so the text is on file before the
    // path is returned. A later call overwrites the same file.
    std::ofstream(path) << text;
    return path;
  }
  // Drops the reference the test holds on each object after a load; the null check covers an
  // object whose init yielded nil.
  void release(Nib& nib) {
    for (auto& [name, obj] : nib.objects)
      if (obj) obj->release();
  }
  std::string dir;
};

}  // namespace

TEST_F(NibTest, MakesObjectsThroughInitAndConnectsOutletsInOrder) {
  std::string path = write(
      "# two objects and a view\n"
      "object a NbThing\n"
      "object b NbThing   # trailing comment\n"
      "\n"
      "object v NbView\n"
      "delegate a\n"
      "view v\n"
      "connect a.peer = v\n"
      "connect v.delegate = a\n"
      "connect b.peer = a\n");
  Nib nib;
  std::string error;
  ASSERT_TRUE(load_nib(path, nib, &error)) << error;
  ASSERT_EQ(nib.objects.size(), 3u);
  auto* a = dynamic_cast<NbThing*>(nib.object("a"));
  auto* b = dynamic_cast<NbThing*>(nib.object("b"));
  // Either cast gives null for a missing object or another class, and the lines below dereference
  // both.
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->inits, 1);
  EXPECT_EQ(nib.delegate, a);
  ASSERT_NE(nib.view, nullptr);
  EXPECT_EQ(nib.view->className(), "NbView");
  EXPECT_EQ(a->peer, nib.view);
  EXPECT_EQ(b->peer, a);
  // The log follows the connect lines, not the order of the objects: a.peer, v.delegate, then
  // b.peer.
  EXPECT_EQ(g_sent, (std::vector<std::string>{"setPeer: NbView", "setDelegate: NbThing", "setPeer: NbThing"}));
  release(nib);
}

TEST_F(NibTest, AnInitThatYieldsNilLeavesTheObjectOutAndSkipsItsConnections) {
  std::string path = write(
      "object a NbThing\n"
      "object gone NbNil\n"
      "delegate gone\n"
      "connect a.peer = gone\n"
      "connect gone.peer = a\n");
  Nib nib;
  std::string error;
  ASSERT_TRUE(load_nib(path, nib, &error)) << error;
  EXPECT_EQ(nib.object("gone"), nullptr);
  EXPECT_EQ(nib.delegate, nullptr);
  // The nil object is the value of one connection and the receiver of the other, and neither sends
  // a message.
  EXPECT_TRUE(g_sent.empty());
  release(nib);
}

TEST_F(NibTest, ErrorsNameFileAndLineAndMakeNothing) {
  struct Row {
    std::string text, message;
  };
  const Row rows[] = {
      {"object a NbThing\nobject b Foo\n", ":2: unknown class Foo"},
      {"object a NbThing\nconnect a.frob = a\n", ":2: unknown outlet frob of NbThing"},
      {"object a NbThing\n\nobject a NbThing\n", ":3: object a made twice"},
      {"object a\n", ":1: syntax error: expected 'object NAME CLASS'"},
      {"object 1a NbThing\n", ":1: syntax error: expected 'object NAME CLASS'"},
      {"make a NbThing\n", ":1: syntax error: unknown statement 'make'"},
      {"\x1b[2J a\n", ":1: syntax error: unknown statement '\\x1B[2J'"},
      {"object a NbThing\nconnect a.peer a\n", ":2: syntax error: expected 'connect NAME.OUTLET = NAME'"},
      {"object a NbThing\nconnect a.peer = b\n", ":2: unknown object b"},
      {"delegate a\n", ":1: unknown object a"},
      {"object a NbThing\nview a\n", ":2: view a: NbThing is not a view class"},
      {"object a NbThing\ndelegate a\ndelegate a\n", ":3: delegate given twice"},
  };
  for (const Row& r : rows) {
    std::string path = write(r.text);
    Nib nib;
    std::string error;
    const int before = static_cast<int>(g_sent.size());
    EXPECT_FALSE(load_nib(path, nib, &error)) << r.text;
    EXPECT_EQ(error, path + r.message) << r.text;
    // Several rows have a valid object line before the bad one, so this shows that an error leaves
    // no partial result behind.
    EXPECT_TRUE(nib.objects.empty());
    EXPECT_EQ(static_cast<int>(g_sent.size()), before);
  }
}

TEST_F(NibTest, AMissingFileIsNamed) {
  Nib nib;
  std::string error;
  EXPECT_FALSE(load_nib(dir + "/Absent.nib", nib, &error));
  EXPECT_EQ(error, dir + "/Absent.nib: cannot open: No such file or directory");
}

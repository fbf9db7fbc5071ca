/*
 * Checks load_nib, which turns a text file of object, delegate, view and connect statements into
 * live objects, or refuses it with one line of explanation. Each test writes a nib into a fresh
 * folder, loads it, and compares either the resulting objects or the exact error text. The test
 * classes report their outlet setters to a log shared by the whole process, which the fixture
 * clears before each test, so the log shows which connections were made and in what order. The
 * objects of a successful load are released by the test.
 */
#include "host/uikit/nib.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "host/runtime/encoding.hpp"
#include "support/support.hpp"

using namespace host;

namespace {

// NbThing: an outlet "peer"; NbView: a view with an outlet "delegate"; NbNil: init yields nil.
struct NbThing : Object {
  explicit NbThing(Class* cls) : Object(cls) {}
  // A plain pointer that setPeer: stores without retaining, so two objects may point at each other
  // without keeping each other alive.
  id peer = nullptr;
  // Counts the init calls, so that a test can tell an object that went through init once from one
  // that skipped it or had it twice.
  int inits = 0;
};

// One entry for each logged setter call, in call order, with the class name of the argument.
std::vector<std::string> g_sent;

void define_classes() {
  // The fixture calls this before every test, but classes last as long as the process, so only the
  // first call defines them.
  static bool done = false;
  if (done) return;
  done = true;
  const std::string v1 = type_encoding<void(id, SEL, id)>();
  // The factory makes a real NbThing, which the casts in its methods rely on.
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
        // Only logs the call; the argument is not kept.
        g_sent.push_back("setDelegate: " + std::string(object_getClassName(d)));
        return nullptr;
      },
      v1);
  Class* nil = Class::define("NbNil", NSObject_class());
  nil->addMethod(
      sel_registerName("init"),
      [](id self, SEL, id) -> id {
        // Drops the reference that came from alloc, since the caller receives nil and cannot
        // release the object itself.
        self->release();
        return nullptr;
      },
      type_encoding<id(id, SEL)>());
  // Gives the class a peer outlet, so that a connect line may name it even though no instance
  // outlives init.
  nil->addMethod(
      sel_registerName("setPeer:"), [](id, SEL, id) -> id { return nullptr; }, v1);
}

class NibTest : public ::testing::Test {
protected:
  void SetUp() override {
    define_classes();
    // Removes what earlier tests in the same process logged.
    g_sent.clear();
    dir = qvtest::make_temp_dir("qv-nib");
  }
  // Each call overwrites the same file, so a test has one nib at a time. The string is written
  // with its full length, NUL bytes included, and the stream is closed before the path is
  // returned.
  std::string write(const std::string& text) {
    std::string path = dir + "/Quorvelle.nib";
    std::ofstream(path) << text;
    return path;
  }
  // Gives back the objects of a successful load, passing over a null entry.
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
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->inits, 1);
  EXPECT_EQ(nib.delegate, a);
  ASSERT_NE(nib.view, nullptr);
  EXPECT_EQ(nib.view->className(), "NbView");
  EXPECT_EQ(a->peer, nib.view);
  EXPECT_EQ(b->peer, a);
  // The setters ran in the order of the connect lines, not of the object lines: b was made before
  // v but is connected last.
  EXPECT_EQ(g_sent, (std::vector<std::string>{"setPeer: NbView", "setDelegate: NbThing", "setPeer: NbThing"}));
  release(nib);
}

TEST_F(NibTest, AnInitThatYieldsNilLeavesTheObjectOutAndSkipsItsConnections) {
  std::string path = write(
      "object a NbThing\n"
      "object gone NbNil\n"
      "object v NbView\n"
      "view v\n"
      "delegate gone\n"
      "connect a.peer = gone\n"
      "connect gone.peer = a\n");
  Nib nib;
  std::string error;
  // A nil init is not an error: the load succeeds, and the delegate line that names the missing
  // object leaves the delegate null.
  ASSERT_TRUE(load_nib(path, nib, &error)) << error;
  EXPECT_EQ(nib.object("gone"), nullptr);
  EXPECT_EQ(nib.delegate, nullptr);
  // Covers both directions: a.peer = gone is dropped rather than sent with nil, which setPeer:
  // would have logged.
  EXPECT_TRUE(g_sent.empty());
  release(nib);
}

TEST_F(NibTest, ErrorsNameFileAndLineAndMakeNothing) {
  struct Row {
    std::string text, message;
  };
  // Lines count from 1 and blank ones are included, so the repeated object after an empty line is
  // reported at 3. Faults of the whole file, such as a missing view, carry no line number. Control
  // bytes and bytes that are not valid UTF-8 appear as \x escapes, while a valid é is shown as it
  // is. The last row gives its length because a NUL would end the literal early: 17 bytes for the
  // first line and 18 for the second make 35.
  const Row rows[] = {
      {"object a NbThing\nobject b Foo\n", ":2: unknown class Foo"},
      {"object a NbThing\nconnect a.frob = a\n", ":2: unknown outlet frob of NbThing"},
      {"object a NbThing\n\nobject a NbThing\n", ":3: object a made twice"},
      {"object a\n", ":1: syntax error: expected 'object NAME CLASS'"},
      {"object 1a NbThing\n", ":1: syntax error: expected 'object NAME CLASS'"},
      {"object a NbThing extra\n", ":1: syntax error: expected 'object NAME CLASS'"},
      {"object a NbThing\ndelegate a a\n", ":2: syntax error: expected 'delegate NAME'"},
      {"object a NbThing\nconnect a.peer = a a\n", ":2: syntax error: expected 'connect NAME.OUTLET = NAME'"},
      {"make a NbThing\n", ":1: syntax error: unknown statement 'make'"},
      {"\x1b[2J a\n", ":1: syntax error: unknown statement '\\x1B[2J'"},
      {"object a NbThing\nconnect a.peer a\n", ":2: syntax error: expected 'connect NAME.OUTLET = NAME'"},
      {"object a NbThing\nconnect a.peer = b\n", ":2: unknown object b"},
      {"delegate a\n", ":1: unknown object a"},
      {"object a NbThing\nview a\n", ":2: view a: NbThing is not a view class"},
      {"object a NbThing\ndelegate a\ndelegate a\n", ":3: delegate given twice"},
      {"object v NbView\nobject w NbView\n", ":2: a second view, w (NbView); the nib makes one view"},
      {"object v NbView\nobject w UIView\n", ":2: a second view, w (UIView); the nib makes one view"},
      {"", ": makes no objects (the file is empty or has only comments)"},
      {"# only\n\n   # comments\r\n", ": makes no objects (the file is empty or has only comments)"},
      {"object a NbThing\ndelegate a\n", ": makes no view (a line 'view NAME' names the view that fills the window)"},
      {"object v NbView\nview v\n", ": makes no application delegate (a line 'delegate NAME' names it)"},
      {"object a NbThing\nobject b \xC3\xA9t\xE9\n", ":2: syntax error: expected 'object NAME CLASS'"},
      {"object a NbThing\nbo\xFFgus\xC3\xA9\n", ":2: syntax error: unknown statement 'bo\\xFFgus\xC3\xA9'"},
      {std::string(5, '\0'), ":1: a NUL byte: the nib is not a text file"},
      {std::string("object a NbThing\nobject b NbThing\0\n", 35), ":2: a NUL byte: the nib is not a text file"},
  };
  for (const Row& r : rows) {
    std::string path = write(r.text);
    Nib nib;
    std::string error;
    // The log is not cleared between rows, so its size before and after the load shows that no
    // outlet was set.
    const int before = static_cast<int>(g_sent.size());
    EXPECT_FALSE(load_nib(path, nib, &error)) << r.text;
    EXPECT_EQ(error, path + r.message) << r.text;
    EXPECT_TRUE(nib.objects.empty());
    EXPECT_EQ(static_cast<int>(g_sent.size()), before);
  }
}

TEST_F(NibTest, OnlyASmallRegularFileIsRead) {
  const std::string fifo = dir + "/fifo.nib", big = dir + "/big.nib", sparse = dir + "/sparse.nib";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);  // no writer: a blocking open or read would hang here
  // One byte over the limit: 1048576 + 1.
  std::ofstream(big) << std::string((1 << 20) + 1, '#');
  {
    std::ofstream f(sparse);
    f.seekp(std::streamoff(4) << 30);  // 4 GiB of holes: refused by its size, never read
    f << '\n';
  }
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  // The pipe is reached by a path through this process's own descriptor. Its write end stays open
  // and nothing is written, so a read would wait forever; it has to be refused by its type.
  const std::string pipe_path = "/proc/self/fd/" + std::to_string(pipe_fds[0]);
  struct Row {
    std::string path, error;
  };
  const Row rows[] = {
      {dir + "/Absent.nib", dir + "/Absent.nib: cannot open: No such file or directory"},
      {dir, dir + ": cannot read: Is a directory"},
      {"/dev/zero", "/dev/zero: not a regular file (a character device)"},
      {fifo, fifo + ": not a regular file (a FIFO or pipe)"},
      {pipe_path, pipe_path + ": not a regular file (a FIFO or pipe)"},
      {big, big + ": too large for a nib (over 1 MiB)"},
      {sparse, sparse + ": too large for a nib (over 1 MiB)"},
      // Regular by its type, but reading it fails: the reason is given, not an empty nib.
      {"/proc/self/mem", "/proc/self/mem: cannot read: Input/output error"},
  };
  for (const Row& r : rows) {
    Nib nib;
    std::string error;
    EXPECT_FALSE(load_nib(r.path, nib, &error)) << r.path;
    EXPECT_EQ(error, r.error);
  }
  close(pipe_fds[0]);
  close(pipe_fds[1]);
}

TEST_F(NibTest, MessagesStayOneShortLine) {
  // A long line is refused before parsing, showing only its start; a long token is cut short.
  const std::string token(1000, 'x');
  struct Row {
    std::string text, message;
  };
  // The first row is one byte over the line limit. The others show that a quoted part is cut after
  // 60 characters and ended with an ellipsis.
  const Row rows[] = {
      {"object a NbThing\n" + std::string(1025, 'y') + "\n",
       ":2: line too long (over 1024 bytes): " + std::string(60, 'y') + "\u2026"},
      {"object a " + token + "\n", ":1: unknown class " + std::string(60, 'x') + "\u2026"},
      {"object a NbThing\nconnect a.peer = " + token + "\n", ":2: unknown object " + std::string(60, 'x') + "\u2026"},
      {"object a NbThing\n" + std::string(30, '\x1b') + "\n", ":2: syntax error: unknown statement '" +
                                                                  [] {
                                                                    std::string s;
                                                                    // The cut is applied after escaping: each of the 30
                                                                    // escape bytes becomes the four characters \x1B, so
                                                                    // 60 characters hold 15 of them.
                                                                    for (int i = 0; i < 15; ++i) s += "\\x1B";
                                                                    return s;
                                                                  }() +
                                                                  "\u2026'"},
  };
  for (const Row& r : rows) {
    const std::string path = write(r.text);
    Nib nib;
    std::string error;
    EXPECT_FALSE(load_nib(path, nib, &error));
    EXPECT_EQ(error, path + r.message);
  }
  // The file's own name is escaped too, so that a newline in it cannot break the line.
  const std::string odd = dir + "/new\nline.nib";
  std::ofstream(odd) << "object a\n";
  Nib nib;
  std::string error;
  EXPECT_FALSE(load_nib(odd, nib, &error));
  EXPECT_EQ(error, dir + "/new\\x0Aline.nib:1: syntax error: expected 'object NAME CLASS'");
}

// The longest line allowed is read: a statement with a comment that fills it to 1024 bytes.
TEST_F(NibTest, ALineOfExactlyTheLimitIsRead) {
  std::string longest = "object a NbThing #";
  // The statement and its # take 18 bytes and 1006 more fill the line to 1024. The newline is not
  // counted, as write() adds it after that.
  longest.resize(1024, 'c');
  const std::string path = write(longest + "\nobject v NbView\nview v\ndelegate a\n");
  Nib nib;
  std::string error;
  ASSERT_TRUE(load_nib(path, nib, &error)) << error;
  EXPECT_EQ(nib.objects.size(), 2u);
  release(nib);
}

TEST_F(NibTest, AByteOrderMarkAtTheStartIsSkipped) {
  // The lines end in CR LF, so the load also shows that a carriage return does not become part of
  // the last name on a line.
  const std::string path = write("\xEF\xBB\xBFobject a NbThing\r\nobject v NbView\r\ndelegate a\r\nview v\r\n");
  Nib nib;
  std::string error;
  ASSERT_TRUE(load_nib(path, nib, &error)) << error;
  EXPECT_EQ(nib.objects.size(), 2u);
  EXPECT_NE(nib.delegate, nullptr);
  release(nib);
  // Anywhere else it is a byte of a token like any other.
  const std::string later = write("object a NbThing\n\xEF\xBB\xBFobject v NbView\n");
  EXPECT_FALSE(load_nib(later, nib, &error));
  // The mark is valid UTF-8, so the message shows its bytes unescaped, as the start of the unknown
  // word.
  EXPECT_EQ(error, later + ":2: syntax error: unknown statement '\xEF\xBB\xBFobject'");
}

// GL helpers shared by the tests: the program's one headless GL ES 1.1 context, an offscreen
// framebuffer to draw into and read back, and a recorder of the wrapper's GL calls.
//
//   class MyTest : public qvtest::GlTest {};        // the shared context is current in each test
//   TEST_F(MyTest, Draws) {
//     qvtest::Offscreen target(320, 480);          // bound framebuffer, colour + depth
//     qvtest::GlRecorder rec;                       // logs the wrapper's calls while it lives
//     qv::GlClear::clear({qv::Tag::color});
//     EXPECT_EQ(rec.texts(), (std::vector<std::string>{"glClear(0x4000)"}));
//     auto pixels = target.read_rgba();
//   }
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/gl_entry.hpp"
#include "host/eagl/egl_context.hpp"

namespace qvtest {

// The test program's GL ES 1.1 context: created at the first call, made current at every call,
// kept until the program ends. Null (with a test failure naming the reason) when EGL has none.
host::egl::HeadlessContext* gl_context();

// A fixture whose tests run with the shared context current and no GL error pending; a test fails
// when there is no context. GL state (bindings, capabilities, matrices) carries over between
// tests: leave what you switch on switched off.
class GlTest : public ::testing::Test {
protected:
  void SetUp() override;
};

// A framebuffer of RGBA8 colour and 16-bit depth renderbuffers of the given size, bound while it
// lives, with the viewport covering it. Made through the real GL, never through a recorder.
class Offscreen {
public:
  Offscreen(int width, int height);
  ~Offscreen();
  Offscreen(const Offscreen&) = delete;
  Offscreen& operator=(const Offscreen&) = delete;

  // RGBA bytes of the colour buffer, bottom row first (as GL reads them).
  std::vector<std::uint8_t> read_rgba() const;
  // The pixel at (x, y), y counted from the bottom, as 0xRRGGBBAA.
  std::uint32_t pixel(int x, int y) const;
  // Writes the colour buffer to a PNG file, top row first; false when the file cannot be written.
  bool write_png(const std::string& path) const;

  int width() const { return width_; }
  int height() const { return height_; }
  std::uint32_t framebuffer = 0, color = 0, depth = 0;

private:
  int width_, height_;
};

// One GL call as the recorder saw it.
struct GlCall {
  qv::gl_entry::Entry entry;
  std::string text;               // "glBindTexture(0x0DE1, 3)", "glRotatef(-2, 0.2, 1, 0)"
  std::vector<double> args;       // every argument as a number (pointers as 0 or 1)
  std::vector<double> values;     // the floats or names behind array arguments
  const void* pointer = nullptr;  // the last data pointer argument
};

// While it lives, every wrapper GL call is logged and then made on the real GL. At most one at a
// time. Enums print as 0x%04X, floats as %g, data pointers as "ptr" (or "null"), result pointers
// as "out", float arrays and name arrays in braces: "glLightfv(0x4000, 0x1206, {20})".
class GlRecorder {
public:
  GlRecorder();
  ~GlRecorder();
  GlRecorder(const GlRecorder&) = delete;
  GlRecorder& operator=(const GlRecorder&) = delete;

  const std::vector<GlCall>& calls() const { return calls_; }
  std::vector<std::string> texts() const;
  // Calls of one entry point, by name ("glDrawElements").
  std::vector<GlCall> calls_of(std::string_view name) const;
  void clear() { calls_.clear(); }

  // Makes an entry point answer this value instead of calling GL (still logged): a framebuffer
  // status, an error code, a boolean.
  void answer(qv::gl_entry::Entry e, std::int64_t value);
  // Makes glGetString answer this text, whatever the name asked for.
  void answer_string(std::string text);
  void forget_answers();

  // Used by the logging entry points.
  static GlRecorder* current;
  void log(GlCall call) { calls_.push_back(std::move(call)); }
  std::optional<std::int64_t> answer_of(qv::gl_entry::Entry e) const { return answers_[static_cast<std::size_t>(e)]; }
  const std::optional<std::string>& string_answer() const { return string_answer_; }

private:
  qv::gl_entry::Table saved_;
  std::vector<GlCall> calls_;
  std::optional<std::int64_t> answers_[qv::gl_entry::kEntryCount];
  std::optional<std::string> string_answer_;
};

}  // namespace qvtest

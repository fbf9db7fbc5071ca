/*
 * Supplies the shared context, an offscreen target and a recorder for GL calls. The recorder swaps
 * the function pointers in the global table qv::gl_entry::gl; a call through that table then lands
 * in Logged::call, which has describe turn the arguments into text, logs the result in
 * GlRecorder::current, and returns a preset answer or goes on to real(). Offscreen uses real()
 * directly, so its own calls stay out of the log. It needs a current context, which GlTest::SetUp
 * provides.
 */
#include "support/gl_fixture.hpp"

#include <cstdio>
#include <memory>
#include <type_traits>

#include "host/base/png_file.hpp"
#include "host/base/presenter.hpp"

namespace qvtest {

using qv::gl_entry::Entry;
using qv::gl_entry::Table;

host::egl::HeadlessContext* gl_context() {
  static std::string error;
  // Being static, the context is tried once only: after a failure each later call reports the same
  // error again.
  static std::unique_ptr<host::egl::HeadlessContext> ctx = host::egl::HeadlessContext::create(1, &error);
  if (!ctx) {
    ADD_FAILURE() << "no headless GL ES 1.1 context: " << error;
    return nullptr;
  }
  if (!ctx->make_current()) {
    ADD_FAILURE() << "the headless GL ES 1.1 context cannot be made current";
    return nullptr;
  }
  return ctx.get();
}

void GlTest::SetUp() {
  if (!gl_context()) GTEST_FAIL() << "these tests need a GL ES 1.1 context";
  // Each test starts with no error pending from an earlier one.
  for (int i = 0; i < 16 && qv::gl_entry::real().GetError() != GL_NO_ERROR; ++i) {
  }
}

// ---- offscreen target ----

Offscreen::Offscreen(int width, int height) : width_(width), height_(height) {
  const Table& gl = qv::gl_entry::real();
  gl.GenFramebuffersOES(1, &framebuffer);
  gl.BindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer);
  gl.GenRenderbuffersOES(1, &color);
  gl.BindRenderbufferOES(GL_RENDERBUFFER_OES, color);
  gl.RenderbufferStorageOES(GL_RENDERBUFFER_OES, GL_RGBA8_OES, width, height);
  gl.FramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES, color);
  gl.GenRenderbuffersOES(1, &depth);
  gl.BindRenderbufferOES(GL_RENDERBUFFER_OES, depth);
  gl.RenderbufferStorageOES(GL_RENDERBUFFER_OES, GL_DEPTH_COMPONENT16_OES, width, height);
  gl.FramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES, depth);
  gl.Viewport(0, 0, width, height);
  EXPECT_EQ(gl.CheckFramebufferStatusOES(GL_FRAMEBUFFER_OES), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE_OES));
}

// Goes back to framebuffer 0, not to the one bound before the constructor, and leaves the viewport
// as it was set.
Offscreen::~Offscreen() {
  const Table& gl = qv::gl_entry::real();
  gl.BindFramebufferOES(GL_FRAMEBUFFER_OES, 0);
  gl.DeleteRenderbuffersOES(1, &depth);
  gl.DeleteRenderbuffersOES(1, &color);
  gl.DeleteFramebuffersOES(1, &framebuffer);
}

// Reads from whichever framebuffer is bound, so this one must still be bound.
std::vector<std::uint8_t> Offscreen::read_rgba() const {
  const Table& gl = qv::gl_entry::real();
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width_) * height_ * 4);
  GLint pack = 4;
  gl.GetIntegerv(GL_PACK_ALIGNMENT, &pack);
  // Rows must be tightly packed to fit the buffer. With an alignment of 8, a row 3 pixels wide
  // would take 16 bytes instead of 12 and GL would write past the end.
  gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
  gl.ReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  gl.PixelStorei(GL_PACK_ALIGNMENT, pack);
  return pixels;
}

std::uint32_t Offscreen::pixel(int x, int y) const {
  const Table& gl = qv::gl_entry::real();
  std::uint8_t p[4] = {};
  gl.ReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  // Put together by shifts, so the result does not depend on the machine's byte order: bytes 12 34
  // 56 FF give 0x123456FF.
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

bool Offscreen::write_png(const std::string& path) const {
  host::Frame f;
  f.width = width_;
  f.height = height_;
  f.rgba = read_rgba();
  f.bottom_up = true;  // the writer takes the rows top first through Frame::row
  return host::write_png(path, f, nullptr);
}

// ---- recorder ----

GlRecorder* GlRecorder::current = nullptr;

namespace {

struct Arg {
  double num = 0;
  const void* ptr = nullptr;
};

// A double holds integers exactly up to 2^53, so 32-bit enums, names and counts survive the
// conversion.
template <class T>
Arg arg_of(T v) {
  if constexpr (std::is_pointer_v<T>)
    return Arg{v ? 1.0 : 0.0, static_cast<const void*>(v)};
  else
    return Arg{static_cast<double>(v), nullptr};
}

// How many floats GL reads for a light, material, light-model, fog or texture-environment name.
int floats_of(double pname) {
  switch (static_cast<GLenum>(pname)) {
    case GL_AMBIENT:
    case GL_DIFFUSE:
    case GL_SPECULAR:
    case GL_POSITION:
    case GL_EMISSION:
    case GL_AMBIENT_AND_DIFFUSE:
    case GL_LIGHT_MODEL_AMBIENT:
    case GL_FOG_COLOR:
    case GL_TEXTURE_ENV_COLOR: return 4;
    case GL_SPOT_DIRECTION: return 3;
    default: return 1;
  }
}

std::string number(const char* format, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

// The kinds string has one letter per argument and decides how it prints. A 'v' array takes its
// length from the argument just before it, an 'n' array from the first argument: a count of 2 with
// names 5 and 6 prints as "2, {5, 6}". A null array prints as "{}".
GlCall describe(Entry e, const std::vector<Arg>& args) {
  GlCall call{e, qv::gl_entry::entry_name(e), {}, {}, nullptr};
  const char* kinds = qv::gl_entry::entry_kinds(e);
  call.text += '(';
  for (std::size_t i = 0; i < args.size(); ++i) {
    const Arg& a = args[i];
    call.args.push_back(a.num);
    if (i) call.text += ", ";
    char buf[64];
    auto floats = [&](int n) {
      const auto* f = static_cast<const GLfloat*>(a.ptr);
      std::string s = "{";
      for (int k = 0; f && k < n; ++k) {
        call.values.push_back(f[k]);
        s += (k ? ", " : "") + number("%g", f[k]);
      }
      return s + "}";
    };
    switch (kinds[i]) {
      case 'e':
        std::snprintf(buf, sizeof buf, "0x%04llX", static_cast<unsigned long long>(a.num));
        call.text += buf;
        break;
      case 'f': call.text += number("%g", a.num); break;
      case 'p':
        call.pointer = a.ptr;
        call.text += a.ptr ? "ptr" : "null";
        break;
      case 'o': call.text += "out"; break;
      case 'v': call.text += floats(floats_of(args[i - 1].num)); break;
      case '4': call.text += floats(4); break;
      case 'm': call.text += floats(16); break;
      case 'n': {
        const auto* names = static_cast<const GLuint*>(a.ptr);
        std::string s = "{";
        for (int k = 0; names && k < static_cast<int>(args[0].num); ++k) {
          call.values.push_back(names[k]);
          s += (k ? ", " : "") + std::to_string(names[k]);
        }
        call.text += s + "}";
        break;
      }
      default: call.text += number("%.0f", a.num); break;  // i, u, b
    }
  }
  call.text += ')';
  return call;
}

template <auto Member, Entry E>
struct Logged;

// Takes the member pointer's type apart to get a static function of the same signature for each
// entry. A plain function pointer can carry no object, so the recorder is found through
// GlRecorder::current.
template <class R, class... A, R (*Table::*Member)(A...), Entry E>
struct Logged<Member, E> {
  static R call(A... args) {
    GlRecorder* rec = GlRecorder::current;
    // Logged before GL runs, so array arguments are recorded as the caller passed them.
    rec->log(describe(E, {arg_of(args)...}));
    if constexpr (std::is_same_v<R, const GLubyte*>) {
      // The returned pointer refers to the recorder's own text and holds only until that answer is
      // changed or forgotten.
      if (const auto& s = rec->string_answer()) return reinterpret_cast<const GLubyte*>(s->c_str());
    } else if constexpr (!std::is_void_v<R>) {
      // An answer set for an entry that returns nothing has no effect; the call goes on to GL.
      if (auto v = rec->answer_of(E)) return static_cast<R>(*v);
    }
    return (qv::gl_entry::real().*Member)(args...);
  }
};

}  // namespace

GlRecorder::GlRecorder() : saved_(qv::gl_entry::gl) {
  if (current) ADD_FAILURE() << "a GlRecorder is already recording";
  current = this;
// Overwrites the pointers entry by entry; saved_ already holds the table as it was.
#define QV_LOGGED(ret, name, kinds, params) qv::gl_entry::gl.name = &Logged<&Table::name, Entry::name>::call;
  QV_GL_ENTRIES(QV_LOGGED)
#undef QV_LOGGED
}

GlRecorder::~GlRecorder() {
  // The table goes back before current is cleared, because the logging functions use current
  // without a null check.
  qv::gl_entry::gl = saved_;
  current = nullptr;
}

std::vector<std::string> GlRecorder::texts() const {
  std::vector<std::string> out;
  for (const auto& c : calls_) out.push_back(c.text);
  return out;
}

std::vector<GlCall> GlRecorder::calls_of(std::string_view name) const {
  std::vector<GlCall> out;
  for (const auto& c : calls_)
    if (name == qv::gl_entry::entry_name(c.entry)) out.push_back(c);
  return out;
}

void GlRecorder::answer(Entry e, std::int64_t value) { answers_[static_cast<std::size_t>(e)] = value; }
void GlRecorder::answer_string(std::string text) { string_answer_ = std::move(text); }
void GlRecorder::forget_answers() {
  for (auto& a : answers_) a.reset();
  string_answer_.reset();
}

}  // namespace qvtest

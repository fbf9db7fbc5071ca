#include "graphics/gl_entry.hpp"

#include <EGL/egl.h>

#include <string>

#include "graphics/errors.hpp"

namespace qv::gl_entry {

namespace {

constexpr const char* names[] = {
#define QV_GL_NAME(ret, name, kinds, params) "gl" #name,
    QV_GL_ENTRIES(QV_GL_NAME)
#undef QV_GL_NAME
};
constexpr const char* kinds[] = {
#define QV_GL_KINDS(ret, name, kinds, params) kinds,
    QV_GL_ENTRIES(QV_GL_KINDS)
#undef QV_GL_KINDS
};
static_assert(std::size(names) == kEntryCount);

Table& real_entries();

// First call of an OES entry: asks EGL for it, keeps it in the real table (and in the active
// one, unless a test has put something else there), then makes the call.
template <auto Member, Entry E>
struct Resolver;

template <class R, class... A, R (*Table::*Member)(A...), Entry E>
struct Resolver<Member, E> {
  static R call(A... args) {
    const char* name = names[static_cast<int>(E)];
    auto f = reinterpret_cast<R (*)(A...)>(eglGetProcAddress(name));
    if (!f) throw Gl::GLerror(std::string("eglGetProcAddress: no ") + name);
    real_entries().*Member = f;
    if (gl.*Member == &call) gl.*Member = f;
    return f(args...);
  }
};

// Constant-initialised, so that no static initialiser can see an empty table.
constexpr Table real_table() {
  Table t{};
#define QV_GL_CORE(ret, name, kinds, params) t.name = &::gl##name;
  QV_GL_CORE_ENTRIES(QV_GL_CORE)
#undef QV_GL_CORE
#define QV_GL_OES(ret, name, kinds, params) t.name = &Resolver<&Table::name, Entry::name>::call;
  QV_GL_OES_ENTRIES(QV_GL_OES)
#undef QV_GL_OES
  return t;
}

// The real table; its OES slots start as resolvers that patch themselves out.
constinit Table real_slots = real_table();

Table& real_entries() { return real_slots; }

}  // namespace

constinit Table gl = real_table();

constinit std::optional<bool> texture_npot;

const Table& real() { return real_slots; }

const char* entry_name(Entry e) noexcept {
  const auto i = static_cast<std::size_t>(e);
  return i < kEntryCount ? names[i] : "";
}

const char* entry_kinds(Entry e) noexcept {
  const auto i = static_cast<std::size_t>(e);
  return i < kEntryCount ? kinds[i] : "";
}

void forget_remembered() { texture_npot.reset(); }

}  // namespace qv::gl_entry

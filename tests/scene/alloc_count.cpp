#include "alloc_count.hpp"

#include <GLES/gl.h>
#include <dlfcn.h>

#include <cstddef>
#include <type_traits>

#include "graphics/gl_entry.hpp"

namespace qvtest::alloc {
namespace {

thread_local Counts* active = nullptr;
thread_local bool in_driver = false;

void on_malloc() {
  if (Counts* c = active) ++(in_driver ? c->driver_allocations : c->allocations);
}
void on_free(const volatile void* p) {
  if (Counts* c = active; c && p && !in_driver) ++c->frees;
}

}  // namespace
}  // namespace qvtest::alloc

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer owns malloc; it calls these hooks for every allocation and release.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                                         void (*free_hook)(const volatile void*));
namespace {
void malloc_hook(const volatile void*, std::size_t) { qvtest::alloc::on_malloc(); }
void free_hook(const volatile void* p) { qvtest::alloc::on_free(p); }
const int hooks_installed = __sanitizer_install_malloc_and_free_hooks(malloc_hook, free_hook);
}  // namespace
#else
// glibc's allocator under its own names; operator new reaches it through malloc.
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t n) {
  qvtest::alloc::on_malloc();
  return __libc_malloc(n);
}
void* calloc(std::size_t n, std::size_t size) {
  qvtest::alloc::on_malloc();
  return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t n) {
  qvtest::alloc::on_malloc();
  return __libc_realloc(p, n);
}
void free(void* p) {
  qvtest::alloc::on_free(p);
  __libc_free(p);
}
}
namespace {
const int hooks_installed = 1;
}  // namespace
#endif

// The host reads each presented frame back with glReadPixels straight from the GL library, not
// through the wrapper's table; the driver allocates inside that call, so it is marked too.
extern "C" GL_API void GL_APIENTRY glReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                                                GLenum type, void* pixels) {
  using Fn = void (*)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*);
  const bool outer = qvtest::alloc::in_driver;
  qvtest::alloc::in_driver = true;
  static const Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "glReadPixels"));
  real(x, y, width, height, format, type, pixels);
  qvtest::alloc::in_driver = outer;
}

namespace qvtest::alloc {

bool available() { return hooks_installed != 0; }

Counting::Counting() : outer_(active) { active = &counts_; }

Counting::~Counting() { active = outer_; }

Counts Counting::counts() const { return counts_; }

namespace {

qv::gl_entry::Table saved;

template <auto Member>
struct Marked;

template <class R, class... A, R (*qv::gl_entry::Table::*Member)(A...)>
struct Marked<Member> {
  static R call(A... args) {
    const bool outer = in_driver;
    in_driver = true;
    if constexpr (std::is_void_v<R>) {
      (saved.*Member)(args...);
      in_driver = outer;
    } else {
      R r = (saved.*Member)(args...);
      in_driver = outer;
      return r;
    }
  }
};

}  // namespace

DriverMarker::DriverMarker() {
  saved = qv::gl_entry::gl;
#define QV_MARKED(ret, name, kinds, params) qv::gl_entry::gl.name = &Marked<&qv::gl_entry::Table::name>::call;
  QV_GL_ENTRIES(QV_MARKED)
#undef QV_MARKED
}

DriverMarker::~DriverMarker() { qv::gl_entry::gl = saved; }

}  // namespace qvtest::alloc

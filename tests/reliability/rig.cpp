/*
 * Builds a controller around a GL ES 1 context and a host view, lays it out on demand, and
 * measures what long runs hold on to. Construction installs the presenter before the first layout,
 * so that layout's frame is counted too; destruction uninstalls it and parks the controller and
 * view. The memory and count helpers work without a Rig, while the GL probe asks about whichever
 * context is current.
 */
#include "reliability/rig.hpp"

#include <EGL/egl.h>
#include <GLES/gl.h>
#include <GLES/glext.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer runtime; GCC installs no header for it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#define QV_HEAP_MEASURE 1
#endif

#include "host/runtime/autorelease.hpp"
#include "host/runtime/encoding.hpp"
#include "painting/CgContext.hpp"
#include "platform/CaLayer.hpp"
#include "platform/EAGLContext.hpp"
#include "platform/UiView.hpp"
#include "platform/clock.hpp"
#include "scene/Icosamodel.hpp"
#include "scene/Teapotmodel.hpp"
#include "support/painted.hpp"

namespace qvtest {

bool CountingPresenter::present(const host::Frame& frame) {
  ++count;
  width = frame.width;
  height = frame.height;
  // An empty frame has no first pixel to read, so corner becomes 0 instead of keeping the previous
  // frame's value.
  corner = frame.width > 0 && frame.height > 0 ? frame.pixel(0, 0) : 0;
  return true;
}

Rig::Rig(double width, double height, double scale) {
  init_logic();
  const auto& pixmaps = painted_pixmaps();
  // The host is given the address of a member, so the destructor has to uninstall it before the
  // Rig's storage goes.
  host::set_presenter(&presenter);
  c = qv::Quorctlr::wrapped(qv::RawRef{});
  host::AutoreleaseScope pool;
  auto context = qv::EAGLContext::alloc()->initWithAPI_(qv::EAGLContext::Api::OpenGLES1);
  if (!context) {
    // A fatal gtest assertion cannot be used in a constructor. The early return leaves view null
    // and the controller without a context, so tests assert theGlctx before they draw or relayout.
    ADD_FAILURE() << "no GL ES 1 context";
    return;
  }
  c->set_glctx(context);
  c->set_pixmaps(pixmaps);
  // The platform keeps every object that reaches the logic until the process ends.
  view = host::UIView::make(gl_view_class(), {{0, 0}, {float(width), float(height)}});
  view->setContentScaleFactor(scale);
  c->setDelegator_(std::dynamic_pointer_cast<qv::UiView::Proxy>(qv::wrapNative("UIView.wrap", view)));
  c->viewLayoutSubviews_(qv::null_wrappee());
}

Rig::~Rig() {
  // The controller and the platform objects it reached live until the process ends, as in the
  // application: kept reachable here, never destroyed.
  static auto* kept = new std::vector<std::pair<std::shared_ptr<qv::Quorctlr>, host::UIView*>>;
  // The move leaves c null, so destroying the members afterwards does not release the controller.
  kept->emplace_back(std::move(c), view);
  host::set_presenter(nullptr);
  // Drops a day chosen with set_day, so it does not carry over into the next test in the process.
  qv::Clock::set_weekday_for_testing(std::nullopt);
}

void Rig::relayout(double width, double height) {
  view->setFrame({{0, 0}, {float(width), float(height)}});
  c->viewLayoutSubviews_(qv::null_wrappee());
}

void set_day(int day) { qv::Clock::set_weekday_for_testing(day); }

std::int64_t memory_in_use() {
#ifdef QV_HEAP_MEASURE
  return static_cast<std::int64_t>(__sanitizer_get_current_allocated_bytes());
#else
  // Freed heap the allocator still holds is not growth: hand it back before reading.
  malloc_trim(0);
  // statm counts in pages, total size first and resident size second: 5,000 resident pages of
  // 4,096 bytes give 20,480,000. A failed open or a short read gives -1.
  long pages = 0, resident = 0;
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return -1;
  const int got = std::fscanf(f, "%ld %ld", &pages, &resident);
  std::fclose(f);
  return got == 2 ? static_cast<std::int64_t>(resident) * sysconf(_SC_PAGESIZE) : -1;
#endif
}

const char* memory_measure_name() {
#ifdef QV_HEAP_MEASURE
  return "live heap";
#else
  return "resident memory";
#endif
}

GlObjects live_gl_objects(std::uint32_t highest) {
  static auto is_fb = reinterpret_cast<PFNGLISFRAMEBUFFEROESPROC>(eglGetProcAddress("glIsFramebufferOES"));
  static auto is_rb = reinterpret_cast<PFNGLISRENDERBUFFEROESPROC>(eglGetProcAddress("glIsRenderbufferOES"));
  GlObjects o;
  // Name 0 is never an object, so the probe starts at 1. A name that was generated but never bound
  // answers false and is not counted.
  for (GLuint n = 1; n <= highest; ++n) {
    o.framebuffers += is_fb(n) ? 1 : 0;
    o.renderbuffers += is_rb(n) ? 1 : 0;
    o.textures += glIsTexture(n) ? 1 : 0;
  }
  return o;
}

std::string to_string(const GlObjects& o) {
  return std::to_string(o.framebuffers) + " framebuffers, " + std::to_string(o.renderbuffers) + " renderbuffers, " +
         std::to_string(o.textures) + " textures";
}

std::int64_t count_from_env(const char* name, std::int64_t fallback) {
  const char* v = std::getenv(name);
  if (!v || !*v) return fallback;
  char* end = nullptr;
  const long long n = std::strtoll(v, &end, 10);
  // The whole string must be a positive decimal number: "500" gives 500, while "500x", "0" and
  // "-3" give the fallback.
  return end && *end == '\0' && n > 0 ? n : fallback;
}

}  // namespace qvtest

// Presenting a frame against its floor: the EAGL context's presentRenderbuffer: (read-back,
// row flip into the layer, state saved and restored) next to one bare glReadPixels of the same
// renderbuffer, in the same run. Compare the two per size: present / readback.
#include <GLES/gl.h>
#include <GLES/glext.h>
#include <benchmark/benchmark.h>

#include <vector>

#include "host/base/presenter.hpp"
#include "host/eagl/EAGLContext.hpp"
#include "plain_egl.hpp"

namespace {

using qvbench::proc;

// One context, and a layer-backed colour renderbuffer of the asked size, bound in a framebuffer.
struct Target {
  host::EAGLContext* ctx = nullptr;
  host::CAEAGLLayer* layer = nullptr;
  GLuint fb = 0, rb = 0;

  bool make(int w, int h) {
    ctx = static_cast<host::EAGLContext*>(host::msgSend(host::EAGLContext_class(), host::sel_registerName("alloc")));
    ctx = ctx->initWithAPI(host::kEAGLRenderingAPIOpenGLES1);
    if (!ctx || !host::EAGLContext::setCurrentContext(ctx)) return false;
    layer = static_cast<host::CAEAGLLayer*>(host::alloc_init(host::CAEAGLLayer_class()));
    layer->setBounds({{0, 0}, {float(w), float(h)}});
    proc<PFNGLGENFRAMEBUFFERSOESPROC>("glGenFramebuffersOES")(1, &fb);
    proc<PFNGLBINDFRAMEBUFFEROESPROC>("glBindFramebufferOES")(GL_FRAMEBUFFER_OES, fb);
    proc<PFNGLGENRENDERBUFFERSOESPROC>("glGenRenderbuffersOES")(1, &rb);
    proc<PFNGLBINDRENDERBUFFEROESPROC>("glBindRenderbufferOES")(GL_RENDERBUFFER_OES, rb);
    if (!ctx->renderbufferStorage(GL_RENDERBUFFER_OES, layer)) return false;
    proc<PFNGLFRAMEBUFFERRENDERBUFFEROESPROC>("glFramebufferRenderbufferOES")(
        GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES, rb);
    glClearColor(0.2f, 0.4f, 0.6f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    return true;
  }
  ~Target() {
    proc<PFNGLDELETERENDERBUFFERSOESPROC>("glDeleteRenderbuffersOES")(1, &rb);
    proc<PFNGLDELETEFRAMEBUFFERSOESPROC>("glDeleteFramebuffersOES")(1, &fb);
    host::EAGLContext::setCurrentContext(nullptr);
    if (ctx) ctx->release();
    if (layer) layer->release();
  }
};

void BM_Readback(benchmark::State& state) {
  const int w = int(state.range(0)), h = int(state.range(1));
  Target t;
  if (!t.make(w, h)) {
    state.SkipWithError("no GL ES 1.1 context");
    return;
  }
  std::vector<unsigned char> pixels(std::size_t(w) * std::size_t(h) * 4);
  for (auto _ : state) {
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(pixels.size()));
}

void BM_PresentRenderbuffer(benchmark::State& state) {
  const int w = int(state.range(0)), h = int(state.range(1));
  Target t;
  if (!t.make(w, h)) {
    state.SkipWithError("no GL ES 1.1 context");
    return;
  }
  host::set_presenter(nullptr);  // the frame stays in the layer
  for (auto _ : state) benchmark::DoNotOptimize(t.ctx->presentRenderbuffer(GL_RENDERBUFFER_OES));
  state.SetBytesProcessed(state.iterations() * std::int64_t(w) * h * 4);
}

}  // namespace

BENCHMARK(BM_Readback)->Args({320, 480})->Args({640, 960})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PresentRenderbuffer)->Args({320, 480})->Args({640, 960})->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();

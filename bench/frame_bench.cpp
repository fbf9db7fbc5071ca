// Whole frames drawn by the controller against the same GL calls issued straight to GL by a
// plain baseline, in the same context, into the same framebuffer, in the same run, at 320 x 480
// and 1170 x 2532 pixels. Both present through the host context (the read-back of the frame).
// Reported as system time / baseline time.
#include <GLES/gl.h>
#include <GLES/glext.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_common.hpp"
#include "controller/Quorctlr.hpp"
#include "host/base/presenter.hpp"
#include "host/eagl/EAGLContext.hpp"
#include "host/foundation/calendar.hpp"
#include "host/runtime/autorelease.hpp"
#include "host/runtime/encoding.hpp"
#include "host/uikit/UIView.hpp"
#include "painting/CgContext.hpp"
#include "painting/texture_set.hpp"
#include "plain_egl.hpp"
#include "platform/CaLayer.hpp"
#include "platform/EAGLContext.hpp"
#include "platform/UiView.hpp"
#include "scene/Icosamodel.hpp"
#include "scene/Teapotmodel.hpp"
#include "scene_calls.hpp"

using namespace qv;

namespace {

// The first is a Monday and the second a Saturday; set_date takes one of them to choose the scene,
// whatever the day of the run.
constexpr host::calendar::Date kMonday{2024, 1, 1}, kSaturday{2024, 1, 6};

// One controller with its own view and context, laid out at one size.
struct Rig {
  std::shared_ptr<Quorctlr> c;
  host::EAGLContext* context = nullptr;
  PFNGLBINDFRAMEBUFFEROESPROC bind_framebuffer = nullptr;
  PFNGLBINDRENDERBUFFEROESPROC bind_renderbuffer = nullptr;
  // Set to the controller's ticks by same_picture so that both draw the same frame; while timing,
  // the two count on separately.
  std::int64_t n = 0;  // the baseline's own frame counter
};

// The static is initialised on the first call only, so the class is defined once and both rigs
// share it. Its layerClass answer gives the view a layer that GL can present into.
host::Class* gl_view_class() {
  static host::Class* cls = [] {
    host::Class* k = host::Class::define("BenchGLView", host::UIView_class());
    k->addClassMethod(
        host::sel_registerName("layerClass"),
        [](host::id, host::SEL, host::id) -> host::id { return host::CAEAGLLayer_class(); },
        host::type_encoding<host::Class*(host::id, host::SEL)>());
    return k;
  }();
  return cls;
}

// The texture images, painted as launching paints them.
std::vector<GlPix::Image> paint() {
  CgContext::Ctx ctx1 = CgContext::create(512, 512);
  CgContext::Ctx ctx0 = CgContext::create(512, 256);
  paint_texture_set(ctx0, ctx1);
  return {GlPix::of_raw(CgContext::getData(ctx0), Tag::rgba, 512, 256),
          GlPix::of_raw(CgContext::getData(ctx1), Tag::rgba, 512, 512)};
}

// Width and height are in points and scale is pixels per point. The layout call comes after the
// context, the scaled view and the pixmaps have been handed over, and main then checks the backing
// size to see whether it worked.
Rig make_rig(double width, double height, double scale, const std::vector<GlPix::Image>& pixmaps) {
  Rig r;
  r.c = Quorctlr::wrapped(RawRef{});
  host::AutoreleaseScope pool;
  auto context = EAGLContext::alloc()->initWithAPI_(EAGLContext::Api::OpenGLES1);
  if (!context) {
    std::fprintf(stderr, "frame_bench: no GL ES 1 context\n");
    std::exit(1);
  }
  r.c->set_glctx(context);
  r.context = static_cast<host::EAGLContext*>(unwrapNative(*context));
  host::UIView* view = host::UIView::make(gl_view_class(), {{0, 0}, {float(width), float(height)}});
  view->setContentScaleFactor(scale);
  r.c->setDelegator_(std::dynamic_pointer_cast<UiView::Proxy>(wrapNative("UIView.wrap", view)));
  r.c->set_pixmaps(pixmaps);
  r.c->viewLayoutSubviews_(null_wrappee());
  r.bind_framebuffer = qvbench::proc<PFNGLBINDFRAMEBUFFEROESPROC>("glBindFramebufferOES");
  r.bind_renderbuffer = qvbench::proc<PFNGLBINDRENDERBUFFEROESPROC>("glBindRenderbufferOES");
  return r;
}

// ---- the baseline: the system's calls of a steady-state frame, straight to GL ----

int local_day() {
  // Costs each baseline frame a clock read and a local time conversion. The value picks nothing,
  // since the callers choose the scene; they pass it to DoNotOptimize so that the compiler keeps
  // the call.
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return tm.tm_wday;
}

void direct_present(Rig& r) {
  // Presenting shows the renderbuffer that is bound, so the colour buffer has to be bound first.
  r.bind_renderbuffer(GL_RENDERBUFFER_OES, r.c->view_renderbuffer);
  r.context->presentRenderbuffer(GL_RENDERBUFFER_OES);
}

// Issues no viewport, light or texture bind in its own body and relies on the state left by the
// controller in the same context. A system frame of the same scene must therefore have been drawn
// before it, as same_picture and BM_frame both do.
void direct_weekday(Rig& r) {
  host::EAGLContext::setCurrentContext(r.context);
  r.bind_framebuffer(GL_FRAMEBUFFER_OES, r.c->view_framebuffer);
  benchmark::DoNotOptimize(local_day());
  const double n = double(r.n++);
  qvbench::perspective(r.c->backing_width, r.c->backing_height);
  glLoadIdentity();
  glTranslatef(0.0f, 0.0f, -3.0f);
  // The spin is 2 degrees a frame, a full turn in 180 frames, while the axis wobbles with a period
  // of 2000. At n = 500, k is a quarter turn, so the angle is -1000 degrees about (0, 1, 0.2).
  const double k = n * 0.0031415926535897933;
  glRotatef(GLfloat(-2.0 * n), GLfloat(0.2 * std::cos(k)), 1.0f, GLfloat(0.2 * std::sin(k)));
  // GL applies the last matrix first: the model is tilted, then spun, then moved back by 3.
  glRotatef(58.282525588538995f, 1.0f, 0.0f, 0.0f);
  glEnable(GL_TEXTURE_2D);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  qvbench::draw_icosahedron(Icosamodel::vertices.data(), Icosamodel::normals.data(), Icosamodel::tex_coords.data(),
                            Icosamodel::indices.data());
  direct_present(r);
}

void direct_weekend(Rig& r) {
  host::EAGLContext::setCurrentContext(r.context);
  r.bind_framebuffer(GL_FRAMEBUFFER_OES, r.c->view_framebuffer);
  benchmark::DoNotOptimize(local_day());
  const double n = double(r.n++);
  // The square comes before the perspective is set, so that the projection in force for the teapot
  // is the perspective one.
  qvbench::draw_weekend_square(float(r.c->backing_width), float(r.c->backing_height));
  qvbench::perspective(r.c->backing_width, r.c->backing_height);
  qvbench::draw_teapot(GLfloat(-2.0 * n), Teapotmodel::vertices.data(), Teapotmodel::normals.data(),
                       static_cast<const GLushort*>(Teapotmodel::strips.data()),
                       static_cast<std::size_t>(Raw::length(Teapotmodel::strips)));
  direct_present(r);
}

// Whether the baseline draws the system's picture: a frame of each from the same frame number
// and the same frame before (the weekend square is depth-tested against it).
bool same_picture(Rig& r, bool weekend) {
  host::calendar::set_date(weekend ? kSaturday : kMonday);
  auto direct = weekend ? direct_weekend : direct_weekday;
  // Drawing moves the frame number on, so it is kept here. With ticks at 0 the sequence is system
  // 0, baseline 0, system 0: each of the two compared pictures follows a picture of frame 0.
  const std::int64_t n = r.c->ticks;
  r.c->drawView_(null_wrappee());
  r.n = n;
  direct(r);
  const host::CAEAGLLayer* layer = r.context->drawable_of(r.c->view_renderbuffer);
  // A copy, because the system's next frame replaces the layer's last one.
  const std::vector<std::uint8_t> baseline = layer->last_frame().rgba;
  r.c->ticks = n;
  r.c->drawView_(null_wrappee());
  // Compares byte for byte, with no tolerance, so the baseline must pass GL the same values as the
  // controller and not merely close ones.
  return layer->last_frame().rgba == baseline;
}

// ---- pairing ----

std::map<std::string, Rig>* rigs = nullptr;

void BM_frame(benchmark::State& state, std::string size, bool weekend) {
  Rig& r = rigs->at(size);
  // Both scenes of one size share a rig, so each benchmark sets its own date again.
  host::calendar::set_date(weekend ? kSaturday : kMonday);
  auto direct = weekend ? direct_weekend : direct_weekday;
  // Both caches and the GL state settle on this scene before timing.
  r.c->drawView_(null_wrappee());
  direct(r);
  // The index is ignored because each side keeps its own frame counter. With a unit of 1000 ns, a
  // mean of 250000 ns is reported as 250.
  qvbench::time_paired(
      state, {"baseline_us", "system_us", 1000.0}, [&](std::int64_t) { direct(r); },
      [&](std::int64_t) { r.c->drawView_(null_wrappee()); });
}

}  // namespace

int main(int argc, char** argv) {
  WrappeeUnit::init();
  CaLayer::init();
  UiView::init();
  EAGLContext::init();
  Icosamodel::init();
  Teapotmodel::init();
  host::set_presenter(nullptr);  // frames stay in their layers
  const std::vector<GlPix::Image> pixmaps = paint();
  std::map<std::string, Rig> made;
  made.emplace("320x480", make_rig(320, 480, 1.0, pixmaps));
  // 390 x 844 points at scale 3 make 1170 x 2532 pixels.
  made.emplace("1170x2532", make_rig(390, 844, 3.0, pixmaps));
  // Points at a local of main, which lives until the benchmarks have run.
  rigs = &made;
  for (const auto& [size, r] : made)
    if (r.c->backing_width <= 0) {
      std::fprintf(stderr, "frame_bench: no backing for %s\n", size.c_str());
      return 1;
    }

  // A ratio means something only if both sides draw the same picture, so a mismatch ends the
  // program before anything is timed.
  for (auto& [size, r] : made)
    for (bool weekend : {false, true})
      if (!same_picture(r, weekend)) {
        std::fprintf(stderr, "frame_bench: the baseline's %s frame at %s differs from the system's\n",
                     weekend ? "weekend" : "weekday", size.c_str());
        return 1;
      }

  for (const char* size : {"320x480", "1170x2532"})
    for (bool weekend : {false, true}) {
      const std::string name = std::string(weekend ? "weekend/" : "weekday/") + size;
      // The size string is also the key BM_frame looks up in the rigs, so it must match a name
      // emplaced above. Seven repetitions give the reporter seven ratios, and it prints the fourth
      // in order.
      benchmark::RegisterBenchmark(name.c_str(), BM_frame, std::string(size), weekend)
          ->Repetitions(7)
          ->MinTime(0.3)
          ->Unit(benchmark::kMicrosecond);
    }
  benchmark::Initialize(&argc, argv);
  qvbench::RatioReporter reporter("system / baseline", 24);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

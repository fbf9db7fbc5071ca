// Painting the whole texture set (both bitmaps, as launching does) against the same rectangles,
// paths and text painted with cairo into image surfaces of the same sizes. The ratio of the two is
// printed at the end of the run.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <string>

#include "bench_common.hpp"
#include "painting/Bzpdata.hpp"
#include "painting/CgContext.hpp"
#include "painting/caption.hpp"
#include "painting/emblem.hpp"
#include "painting/tiles.hpp"

namespace {

using namespace qv;

// Turns the context top-down: a point is first moved by -256 and then mirrored, so y = 0 lands at
// 256 and y = 256 at 0. The text matrix mirrors y once more, since glyphs would otherwise come out
// upside down under the flipped axis.
void paint_context0(const CgContext::Ctx& c0) {
  CgContext::scaleCTM(c0, 1.0, -1.0);
  CgContext::translateCTM(c0, 0.0, -256.0);
  CgContext::setTextMatrix(c0, {1.0, 0.0, 0.0, -1.0, 0.0, 0.0});
  // Two 256-wide tiles fill the 512-wide bitmap side by side. The caption goes onto the second
  // tile and has to follow it, because the tile would paint over it.
  draw_triangle(c0, 0.0);
  draw_triangle(c0, 256.0);
  draw_caption(c0, 256.0);
}

// Creating and releasing both contexts is timed along with the painting, just as the cairo run
// creates and destroys its surfaces inside its own loop.
void BM_TextureSet(benchmark::State& state) {
  for (auto _ : state) {
    CgContext::Ctx c1 = CgContext::create(512, 512);
    CgContext::Ctx c0 = CgContext::create(512, 256);
    paint_context0(c0);
    draw_psi(c1);
    // Passing one byte of each bitmap on makes the painting count as used. This has to come before
    // the releases, while the data is still held.
    benchmark::DoNotOptimize(static_cast<unsigned char*>(c0.data.data())[0]);
    benchmark::DoNotOptimize(static_cast<unsigned char*>(c1.data.data())[0]);
    CgContext::release(c0);
    CgContext::release(c1);
  }
}
BENCHMARK(BM_TextureSet);

// ---- the same drawing with cairo ----

void set(cairo_t* cr, const Color& k) { cairo_set_source_rgba(cr, k.r, k.g, k.b, k.a); }

// Replays the elements into cairo's current path without painting; the caller sets a colour and
// fills. A curve has its two control points in p[0] and p[1] and its end in p[2], the order
// cairo_curve_to takes.
void path(cairo_t* cr, Bzpdata::PathView p) {
  for (const Bzpdata::Element& e : p) {
    switch (e.kind) {
      case Bzpdata::Kind::BeginPath: cairo_new_path(cr); break;
      case Bzpdata::Kind::MoveTo: cairo_move_to(cr, e.p[0].x, e.p[0].y); break;
      case Bzpdata::Kind::LineTo: cairo_line_to(cr, e.p[0].x, e.p[0].y); break;
      case Bzpdata::Kind::CurveTo:
        cairo_curve_to(cr, e.p[0].x, e.p[0].y, e.p[1].x, e.p[1].y, e.p[2].x, e.p[2].y);
        break;
      case Bzpdata::Kind::ClosePath: cairo_close_path(cr); break;
    }
  }
}

// Builds a triangle with rounded corners: the segments trimmed by 0.1 give the straight edges, and
// the ends of those trimmed by 0.05 are the control points of the curve at each corner.
void cairo_triangle(cairo_t* cr, double x0) {
  const Point a{face_margin * sin60, face_margin / 2.0};
  const Point b{face_side / 2.0, face_side * sin60 - face_margin};
  const Point cc{face_side - face_margin * sin60, face_margin / 2.0};
  // The sides run head to tail, so the end of side i and the start of side i + 1 belong to the
  // same corner. The curves below rely on that order.
  const Segment sides[3] = {otrans(x0, {a, b}), otrans(x0, {b, cc}), otrans(x0, {cc, a})};
  Segment outer[3], inner[3];
  for (int i = 0; i < 3; ++i) {
    outer[i] = trimseg(0.1, sides[i]);
    inner[i] = trimseg(0.05, sides[i]);
  }
  set(cr, tile_color);
  cairo_rectangle(cr, x0, 0.0, tile_size, tile_size);
  cairo_fill(cr);
  // No closing call is needed: at i = 2, j is 0, and the last curve ends at outer[0].start, where
  // the path began.
  cairo_move_to(cr, outer[0].start.x, outer[0].start.y);
  for (int i = 0; i < 3; ++i) {
    int j = (i + 1) % 3;
    cairo_line_to(cr, outer[i].end.x, outer[i].end.y);
    cairo_curve_to(cr, inner[i].end.x, inner[i].end.y, inner[j].start.x, inner[j].start.y, outer[j].start.x,
                   outer[j].start.y);
  }
  set(cr, triangle_color);
  cairo_fill(cr);
}

void cairo_caption(cairo_t* cr, double x0) {
  path(cr, Bzpdata::bzp_scale(Bzpdata::psi_path, caption_emblem_rect(x0)));
  set(cr, caption_color);
  cairo_fill(cr);
  cairo_select_font_face(cr, "Verdana", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, kCaptionFontSize);
  // Cairo takes UTF-8; the default caption is ASCII, the same bytes either way.
  const std::string text(caption_text);
  cairo_text_extents_t ext;
  cairo_text_extents(cr, text.c_str(), &ext);
  // Centres the text by its advance width and rounds the offset down to a whole unit: 25 units of
  // slack give 12, not 12.5.
  cairo_move_to(cr, x0 + std::floor((face_side - ext.x_advance) / 2.0), 28.0);
  cairo_text_path(cr, text.c_str());
  // Keeps the path so that the stroke can outline the same glyphs; cairo_fill would clear it and
  // leave nothing to stroke.
  cairo_fill_preserve(cr);
  cairo_set_line_width(cr, 1.0);
  cairo_stroke(cr);
}

// Context 0 needs no flip here, because cairo's y already runs downwards, which paint_context0 has
// to arrange for itself.
void BM_TextureSet_Cairo(benchmark::State& state) {
  for (auto _ : state) {
    cairo_surface_t* s1 = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 512, 512);
    cairo_surface_t* s0 = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 512, 256);
    cairo_t* cr0 = cairo_create(s0);
    cairo_triangle(cr0, 0.0);
    cairo_triangle(cr0, 256.0);
    cairo_caption(cr0, 256.0);
    cairo_t* cr1 = cairo_create(s1);
    // Context 1 is drawn with y up, as the bitmap context has it.
    cairo_translate(cr1, 0.0, 512.0);
    // With the translation made first, y maps to 512 - y, so 0 goes to the bottom row's edge at
    // 512. In the other order everything would fall off the surface.
    cairo_scale(cr1, 1.0, -1.0);
    const Rect r{0.0, 0.0, 512.0, 512.0};
    set(cr1, psi_background_color);
    cairo_rectangle(cr1, r.x, r.y, r.width, r.height);
    cairo_fill(cr1);
    path(cr1, Bzpdata::bzp_scale(Bzpdata::psi_path, r));
    set(cr1, psi_color);
    cairo_fill(cr1);
    // Drawing may still be pending in cairo, so each surface is flushed before its pixels are read
    // directly.
    cairo_surface_flush(s0);
    cairo_surface_flush(s1);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(s0)[0]);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(s1)[0]);
    cairo_destroy(cr0);
    cairo_destroy(cr1);
    cairo_surface_destroy(s0);
    cairo_surface_destroy(s1);
  }
}
BENCHMARK(BM_TextureSet_Cairo);

}  // namespace

// Flags that the library doesn't know end the run with status 1 before anything is measured. The
// names given to compare() are the registered function names, so renaming a benchmark means
// changing them too.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  qvbench::RatioReporter reporter("ours / cairo");
  reporter.compare("texture set", "BM_TextureSet", "BM_TextureSet_Cairo");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

// One weekday frame's GL calls made through the wrapper and made straight to GL, in the same
// context and the same run, into a 320x480 framebuffer. Reported as wrapper time / direct time.
#include <GLES/gl.h>
#include <GLES/glext.h>
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_common.hpp"
#include "graphics/Gl.hpp"
#include "graphics/GlArray.hpp"
#include "graphics/GlClear.hpp"
#include "graphics/GlDraw.hpp"
#include "graphics/GlFramebuffer.hpp"
#include "graphics/GlLight.hpp"
#include "graphics/GlMat.hpp"
#include "graphics/GlPix.hpp"
#include "graphics/GlTex.hpp"
#include "host/eagl/egl_context.hpp"
#include "plain_egl.hpp"

using namespace qv;

namespace {

constexpr int kWidth = 320, kHeight = 480;
// Radians the spin axis wobbles per frame; 2000 frames make a full circle.
constexpr double kPi1000 = 0.0031415926535897933;

// OES entry points for the direct calls, as an application without the wrapper would load them.
struct Oes {
  PFNGLBINDFRAMEBUFFEROESPROC bind_framebuffer;
  PFNGLBINDRENDERBUFFEROESPROC bind_renderbuffer;
};

// The arrays and GL names that both paths draw with, so that the two differ only in how the calls
// are made.
struct Scene {
  Raw::Buffer vertices, normals, tex_coords, indices;
  std::uint32_t framebuffer = 0, color = 0, depth = 0, texture = 0;
  Oes oes{};
};

// Set by main before the benchmarks run; BM_paired dereferences it without a check.
Scene* scene = nullptr;

// An icosahedron as 20 flat faces of 3 records each: the shape of the weekday model's arrays.
void build_model(Scene& s) {
  // The golden ratio. The corners are the cyclic orders of (0, ±1, ±p), which puts neighbours
  // exactly 2 apart: (0, 1, p) and (0, -1, p), for example.
  const double p = (1.0 + std::sqrt(5.0)) / 2.0;
  std::vector<std::array<double, 3>> c;
  for (double a : {-1.0, 1.0})
    for (double b : {-p, p}) {
      c.push_back({0, a, b});
      c.push_back({a, b, 0});
      c.push_back({b, 0, a});
    }
  auto d2 = [&](int i, int j) {
    double s2 = 0;
    for (int k = 0; k < 3; ++k) s2 += (c[i][k] - c[j][k]) * (c[i][k] - c[j][k]);
    return s2;
  };
  std::vector<double> v, n, t;
  // With i < j < k each set of three corners is visited once, so no face is added twice.
  for (int i = 0; i < 12; ++i)
    for (int j = i + 1; j < 12; ++j)
      for (int k = j + 1; k < 12; ++k) {
        // Three corners form a face when all three pairs are an edge apart, a squared distance of
        // 4. That keeps 20 of the 220 triples; the tolerance absorbs rounding in p.
        if (std::abs(d2(i, j) - 4) > 1e-9 || std::abs(d2(j, k) - 4) > 1e-9 || std::abs(d2(i, k) - 4) > 1e-9) continue;
        double m[3];
        // The solid is centred on the origin, so the direction to a face's centre is also its
        // outward normal.
        for (int q = 0; q < 3; ++q) m[q] = (c[i][q] + c[j][q] + c[k][q]) / 3.0;
        const double len = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
        const int corner[3] = {i, j, k};
        for (int q = 0; q < 3; ++q) {
          for (int r = 0; r < 3; ++r) {
            // Scales the largest coordinate, p, to 0.45 and a coordinate of 1 to about 0.278.
            v.push_back(c[corner[q]][r] / (2 * p) * 0.9);
            // All three records of a face get the same normal, which makes it flat and is why
            // corners are not shared between faces.
            n.push_back(m[r] / len);
          }
          // The three corners get (0, 0), (1, 0) and (0, 1).
          t.push_back(q == 1 ? 1.0 : 0.0);
          t.push_back(q == 2 ? 1.0 : 0.0);
        }
      }
  // 20 faces of 3 records make 180 floats here and for the normals, and 120 for the texture
  // coordinates.
  s.vertices = Raw::alloc_static(Raw::Kind::Float, static_cast<std::int64_t>(v.size()));
  Raw::write_float(s.vertices, 0, v);
  s.normals = Raw::alloc_static(Raw::Kind::Float, static_cast<std::int64_t>(n.size()));
  Raw::write_float(s.normals, 0, n);
  s.tex_coords = Raw::alloc_static(Raw::Kind::Float, static_cast<std::int64_t>(t.size()));
  Raw::write_float(s.tex_coords, 0, t);
  s.indices = Raw::alloc_static(Raw::Kind::ubyte, 60);
  // Records are already in drawing order, so the indices are simply 0 to 59, which fit in a byte.
  for (int i = 0; i < 60; ++i) Raw::set(s.indices, i, i);
}

void build_target(Scene& s) {
  namespace Fb = GlFramebuffer;
  s.framebuffer = Fb::gen_framebuffer();
  s.color = Fb::gen_renderbuffer();
  s.depth = Fb::gen_renderbuffer();
  // Storage and attachment calls act on what is bound, so each renderbuffer is bound before its
  // storage is set. Colour and depth must have the same size.
  Fb::bind_framebuffer(Tag::framebuffer, s.framebuffer);
  Fb::bind_renderbuffer(Tag::renderbuffer, s.color);
  Fb::renderbuffer_storage(Tag::renderbuffer, Tag::rgba8, kWidth, kHeight);
  Fb::framebuffer_renderbuffer(Tag::framebuffer, Tag::color0, Tag::renderbuffer, s.color);
  Fb::bind_renderbuffer(Tag::renderbuffer, s.depth);
  Fb::renderbuffer_storage(Tag::renderbuffer, Tag::depth_component16, kWidth, kHeight);
  Fb::framebuffer_renderbuffer(Tag::framebuffer, Tag::depth, Tag::renderbuffer, s.depth);
  if (Fb::check_framebuffer_status(Tag::framebuffer) != Tag::complete) std::fprintf(stderr, "incomplete framebuffer\n");

  // The layout's shared state and a 512x256 face atlas.
  Gl::enable(Tag::depth_test);
  GlTex::env(Tag::mode, Tag::modulate);
  s.texture = GlTex::gen_texture();
  GlTex::bind_texture(Tag::texture_2d, s.texture);
  // Only one level is uploaded. GL's default minifying filter expects mipmaps, and without this
  // line the texture would be incomplete and not applied.
  GlTex::parameter(Tag::texture_2d, Tag::min_filter, Tag::linear);
  GlTex::parameter(Tag::texture_2d, Tag::mag_filter, Tag::linear);
  GlPix::Image atlas = GlPix::create(Raw::Kind::ubyte, Tag::rgba, 512, 256);
  // Fills the atlas with a repeating pattern kept within a byte: byte 36 is 252, and byte 37 is
  // 259 & 0xFF = 3.
  for (std::int64_t i = 0; i < Raw::length(atlas.raw); ++i) Raw::set(atlas.raw, i, (i * 7) & 0xFF);
  GlTex::image2d(atlas);
  GlDraw::viewport(0, 0, kWidth, kHeight);
  Gl::enable(Tag::lighting);
  Gl::enable(Tag::light0);

  // Looked up once here, so the timed frames pay only for the calls through the pointers.
  s.oes.bind_framebuffer = qvbench::proc<PFNGLBINDFRAMEBUFFEROESPROC>("glBindFramebufferOES");
  s.oes.bind_renderbuffer = qvbench::proc<PFNGLBINDRENDERBUFFEROESPROC>("glBindRenderbufferOES");
}

// Light and material preset 0, as a frame after a change of view applies it.
void wrapper_lighting() {
  GlLight::light(0, Tag::ambient, {0.3, 0.3, 0.3, 1.0});
  GlLight::light(0, Tag::diffuse, {0.6, 0.6, 0.6, 1.0});
  GlLight::light(0, Tag::specular, {0.5, 0.5, 0.5, 1.0});
  // GL transforms the position, and the spot direction below, by the modelview matrix current at
  // the call. Both frame functions set the lights after their rotations, so the light turns with
  // the model; moving the call would change the picture.
  GlLight::light(0, Tag::position, {10.0, 10.0, 10.0, 1.0});
  GlLight::light(0, Tag::spot_direction, {-1.0, -1.0, -1.0});
  GlLight::light(0, Tag::spot_cutoff, 20.0);
  GlLight::material(Tag::both, Tag::ambient_and_diffuse, {1.0, 1.0, 1.0, 1.0});
  GlLight::material(Tag::both, Tag::specular, {0.3, 0.3, 0.3, 1.0});
  GlLight::material(Tag::both, Tag::shininess, 30.0);
}

// Matches wrapper_lighting call for call, in the same order and with the same values; change the
// two together.
void direct_lighting() {
  // GL reads three values of the direction and one each of the cutoff and the shininess; the zeros
  // after them are padding.
  const GLfloat ambient[] = {0.3f, 0.3f, 0.3f, 1.0f}, diffuse[] = {0.6f, 0.6f, 0.6f, 1.0f},
                specular[] = {0.5f, 0.5f, 0.5f, 1.0f}, position[] = {10.0f, 10.0f, 10.0f, 1.0f},
                direction[] = {-1.0f, -1.0f, -1.0f, 0.0f}, cutoff[] = {20.0f, 0, 0, 0},
                mat[] = {1.0f, 1.0f, 1.0f, 1.0f}, mat_specular[] = {0.3f, 0.3f, 0.3f, 1.0f},
                shininess[] = {30.0f, 0, 0, 0};
  glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
  glLightfv(GL_LIGHT0, GL_SPECULAR, specular);
  glLightfv(GL_LIGHT0, GL_POSITION, position);
  glLightfv(GL_LIGHT0, GL_SPOT_DIRECTION, direction);
  glLightfv(GL_LIGHT0, GL_SPOT_CUTOFF, cutoff);
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, mat);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, mat_specular);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SHININESS, shininess);
}

// The weekday view's steps: 34 calls, with the texture bind and the light preset included.
void wrapper_frame(const Scene& s, std::int64_t n, bool draw) {
  GlFramebuffer::bind_framebuffer(Tag::framebuffer, s.framebuffer);
  GlMat::mode(Tag::projection);
  GlMat::load_identity();
  // Half the near plane's width for a 45 degree horizontal view: 0.01 * tan(22.5°) is about
  // 0.00414. With r = 480 / 320 = 1.5 the half height is about 0.00621.
  const double t = 0.01 * std::tan(std::atan(1.0) / 2.0), r = static_cast<double>(kHeight) / kWidth;
  GlMat::frustum({-t, t}, {-t * r, t * r}, {0.01, 1000.0});
  GlMat::mode(Tag::modelview);
  GlMat::load_identity();
  GlMat::translate(0.0, 0.0, -3.0);
  const double k = static_cast<double>(n) * kPi1000;
  GlMat::rotate(-2.0 * static_cast<double>(n), 0.2 * std::cos(k), 1.0, 0.2 * std::sin(k));
  // The last matrix reaches the vertices first, so this fixed tilt comes before the spin that
  // depends on n.
  GlMat::rotate(58.282525588538995, 1.0, 0.0, 0.0);
  GlTex::bind_texture(Tag::texture_2d, s.texture);
  Gl::enable(Tag::texture_2d);
  wrapper_lighting();
  GlClear::color(0.0, 0.0, 0.0, 1.0);
  // Without draw, this and the draw call are skipped and only state calls remain to be timed.
  if (draw) GlClear::clear({Tag::color, Tag::depth});
  GlArray::enable(Tag::vertex);
  GlArray::enable(Tag::normal);
  GlArray::enable(Tag::texture_coord);
  GlArray::vertex(Tag::three, s.vertices);
  GlArray::normal(s.normals);
  GlArray::tex_coord(Tag::two, s.tex_coords);
  if (draw) GlArray::draw_elements(Tag::triangles, 60, s.indices);
  GlArray::disable(Tag::vertex);
  GlArray::disable(Tag::normal);
  GlArray::disable(Tag::texture_coord);
  // Ends with the colour buffer bound, as presenting would need it.
  GlFramebuffer::bind_renderbuffer(Tag::renderbuffer, s.color);
}

// Mirrors wrapper_frame step by step, including the trigonometry, so that the ratio shows the
// wrapper's cost alone. A call added to one must be added to the other.
void direct_frame(const Scene& s, std::int64_t n, bool draw) {
  s.oes.bind_framebuffer(GL_FRAMEBUFFER_OES, s.framebuffer);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  const double t = 0.01 * std::tan(std::atan(1.0) / 2.0), r = static_cast<double>(kHeight) / kWidth;
  glFrustumf(static_cast<GLfloat>(-t), static_cast<GLfloat>(t), static_cast<GLfloat>(-t * r),
             static_cast<GLfloat>(t * r), 0.01f, 1000.0f);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(0.0f, 0.0f, -3.0f);
  const double k = static_cast<double>(n) * kPi1000;
  glRotatef(static_cast<GLfloat>(-2.0 * static_cast<double>(n)), static_cast<GLfloat>(0.2 * std::cos(k)), 1.0f,
            static_cast<GLfloat>(0.2 * std::sin(k)));
  glRotatef(58.282525588538995f, 1.0f, 0.0f, 0.0f);
  glBindTexture(GL_TEXTURE_2D, s.texture);
  glEnable(GL_TEXTURE_2D);
  direct_lighting();
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  if (draw) glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  // These are addresses in client memory, with stride 0 for tightly packed records. GL reads them
  // at the draw call, so the scene's buffers must still be alive then.
  glVertexPointer(3, GL_FLOAT, 0, s.vertices.data());
  glNormalPointer(GL_FLOAT, 0, s.normals.data());
  glTexCoordPointer(2, GL_FLOAT, 0, s.tex_coords.data());
  if (draw) glDrawElements(GL_TRIANGLES, 60, GL_UNSIGNED_BYTE, s.indices.data());
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  s.oes.bind_renderbuffer(GL_RENDERBUFFER_OES, s.color);
}

// One frame's calls each way per iteration, paired as time_paired pairs them.
// finish: GL completes the frame (as presenting would); draw: the clear and the draw call are made.
template <bool draw, bool finish>
void BM_paired(benchmark::State& state) {
  // Turns a frame function into the one-argument callable that time_paired expects.
  auto frame = [](auto make) {
    return [make](std::int64_t n) {
      make(*scene, n, draw);
      // Inside the timed span, so the work a path queues is charged to that path and does not run
      // on into the other's time.
      if (finish) glFinish();
    };
  };
  // Both callables get the same index, so each pair draws the same frame. A unit of 1 leaves the
  // counters in nanoseconds.
  qvbench::time_paired(state, {"direct_ns", "wrapper_ns", 1.0}, frame(direct_frame), frame(wrapper_frame));
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  auto ctx = host::egl::HeadlessContext::create(1, &error);
  // The GL calls in build_target and the frames need a current context, so this comes first, and
  // ctx has to live until the benchmarks end.
  if (!ctx || !ctx->make_current()) {
    std::fprintf(stderr, "no GL ES 1.1 context: %s\n", error.c_str());
    return 1;
  }
  Scene s;
  build_model(s);
  build_target(s);
  // s is a local of main and outlives the run below.
  scene = &s;
  // Both paths have made their first calls (OES resolution, driver warm-up) before timing.
  wrapper_frame(s, 0, true);
  direct_frame(s, 0, true);
  // Completes the warm-up work so that none of it falls into the first timed frame.
  glFinish();

  // The goal's measure: whole frames. Then the calls alone, where the driver defers the work,
  // and the state calls alone, where the driver has least to do per call.
  benchmark::RegisterBenchmark("weekday_frame", BM_paired<true, true>)->Repetitions(7)->MinTime(0.2);
  // Without glFinish, the driver may put off work, so this shows mainly the cost of issuing the
  // calls.
  benchmark::RegisterBenchmark("weekday_calls_unfinished", BM_paired<true, false>)->Repetitions(7)->MinTime(0.2);
  benchmark::RegisterBenchmark("weekday_state_calls", BM_paired<false, false>)->Repetitions(7)->MinTime(0.2);
  benchmark::Initialize(&argc, argv);
  // The longest name has 24 characters, so a width of 28 lines up the ratios.
  qvbench::RatioReporter reporter("wrapper / direct", 28);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

// The GL calls that operations make, seen through the recorder on the real driver. The context is
// shared by the whole program, so cases leave no capability, mask or client array switched on.
#include <gtest/gtest.h>

#include <functional>

#include "graphics/Gl.hpp"
#include "graphics/GlArray.hpp"
#include "graphics/GlClear.hpp"
#include "graphics/GlDraw.hpp"
#include "graphics/GlFramebuffer.hpp"
#include "graphics/GlLight.hpp"
#include "graphics/GlMat.hpp"
#include "graphics/GlMisc.hpp"
#include "graphics/GlPix.hpp"
#include "graphics/GlTex.hpp"
#include "support/expect_error.hpp"
#include "support/gl_fixture.hpp"

using namespace qv;
using Calls = std::vector<std::string>;

namespace {

// Runs wrapper operations and compares the GL calls they make, written as text, with an expected
// list. Tables of cases go through expect_calls, which starts a new recorder for each case, so
// calls of one case cannot show up in the next. The other tests call the wrapper directly and then
// look at driver state, GL errors, refused arguments or the pointers handed to GL.
class GlCalls : public qvtest::GlTest {};

// The operation is stored, not run, so building a table makes no GL call. The calls are listed in
// order, and an empty list means the operation must make none.
struct Case {
  const char* what;
  std::function<void()> op;
  Calls calls;
};

// The whole list is compared, so an extra or reordered call fails just as a missing one does. The
// label tells which row of the table failed.
void expect_calls(const Case& c) {
  qvtest::GlRecorder rec;
  c.op();
  EXPECT_EQ(rec.texts(), c.calls) << c.what;
}

}  // namespace

TEST_F(GlCalls, ClearMaskIsTheOrOfTheNamedBuffers) {
  // Color is 0x4000 and depth 0x0100, so together they give 0x4100. An empty list still makes the
  // call, with a mask of 0.
  const Case cases[] = {
      {"color and depth",
       [] {
         GlClear::clear({Tag::color, Tag::depth});
       },
       {"glClear(0x4100)"}},
      {"empty list", [] { GlClear::clear({}); }, {"glClear(0x0000)"}},
      {"stencil", [] { GlClear::clear({Tag::stencil}); }, {"glClear(0x0400)"}},
      {"other names add nothing",
       [] {
         // The repeated color shows that bits are combined with OR: adding them would give 0x8000.
         // The texture name contributes 0.
         GlClear::clear({Tag::color, Tag::texture_2d, Tag::color});
       },
       {"glClear(0x4000)"}},
  };
  for (const auto& c : cases) expect_calls(c);
}

TEST_F(GlCalls, ConversionsOfArgumentsAndDefaults) {
  // Omitted arguments reach GL as the wrapper's own defaults, which are not always neutral: scale
  // without factors passes 0, not 1, and would flatten everything drawn after it.
  const Case cases[] = {
      {"rotate", [] { GlMat::rotate(-2.0, 0.2, 1.0, 0.0); }, {"glRotatef(-2, 0.2, 1, 0)"}},
      {"rotate, axis omitted", [] { GlMat::rotate(30.0); }, {"glRotatef(30, 0, 0, 0)"}},
      {"scale omitted is 0", [] { GlMat::scale(); }, {"glScalef(0, 0, 0)"}},
      {"translate3",
       [] {
         GlMat::translate3({0.0, -0.25, -1.1});
       },
       {"glTranslatef(0, -0.25, -1.1)"}},
      {"frustum",
       [] {
         // The three pairs are left and right, bottom and top, near and far, passed on in that
         // order.
         GlMat::frustum({-1.0, 1.0}, {-2.0, 2.0}, {0.01, 1000.0});
       },
       {"glFrustumf(-1, 1, -2, 2, 0.01, 1000)"}},
      {"mode", [] { GlMat::mode(Tag::projection); }, {"glMatrixMode(0x1701)"}},
      {"clear colour alpha defaults to 1",
       [] { GlClear::color(0.757, 0.376, 0.227); },
       {"glClearColor(0.757, 0.376, 0.227, 1)"}},
      {"draw colour alpha defaults to 1", [] { GlDraw::color(1.0, 0.5, 0.0); }, {"glColor4f(1, 0.5, 0, 1)"}},
      {"normal defaults to 0", [] { GlDraw::normal(); }, {"glNormal3f(0, 0, 0)"}},
      {"viewport", [] { GlDraw::viewport(0, 0, 320, 480); }, {"glViewport(0, 0, 320, 480)"}},
      {"booleans are 1 and 0",
       [] {
         Gl::color_mask(true, false, true, false);
         // The mask stays in the shared context, so the second call opens all four channels again
         // for later tests.
         Gl::color_mask(true, true, true, true);
       },
       {"glColorMask(1, 0, 1, 0)", "glColorMask(1, 1, 1, 1)"}},
      {"bind texture", [] { GlTex::bind_texture(Tag::texture_2d, 3); }, {"glBindTexture(0x0DE1, 3)"}},
      {"parameter with a name",
       [] { GlTex::parameter(Tag::texture_2d, Tag::wrap_s, Tag::clamp_to_edge); },
       {"glTexParameteri(0x0DE1, 0x2802, 0x812F)"}},
      {"parameter with a flag",
       [] { GlTex::parameter(Tag::texture_2d, Tag::generate_mipmap, true); },
       {"glTexParameteri(0x0DE1, 0x8191, 0x0001)"}},
      {"env mode", [] { GlTex::env(Tag::mode, Tag::modulate); }, {"glTexEnvi(0x2300, 0x2200, 0x2100)"}},
      {"env colour",
       [] {
         // A colour goes through the vector call with four floats, whereas the mode above uses the
         // integer call.
         GlTex::env(Tag::color, {0.5, 0.25, 0.0, 1.0});
       },
       {"glTexEnvfv(0x2300, 0x2201, {0.5, 0.25, 0, 1})"}},
      {"env of another name: no call", [] { GlTex::env(Tag::density, Tag::modulate); }, {}},
      {"delete textures one by one",
       [] {
         // Two names make two calls with a count of 1, in list order, not one call with a count of
         // 2.
         GlTex::delete_textures(std::vector<std::uint32_t>{5, 6});
       },
       {"glDeleteTextures(1, {5})", "glDeleteTextures(1, {6})"}},
      {"delete framebuffer 0",
       [] { GlFramebuffer::delete_framebuffer(GlFramebuffer::no_framebuffer); },
       {"glDeleteFramebuffersOES(1, {0})"}},
      {"hint target", [] { GlMisc::hint(Tag::perspective_correction, Tag::nicest); }, {"glHint(0x0C50, 0x1102)"}},
      {"hint of another target passes 0",
       [] { GlMisc::hint(Tag::texture_2d, Tag::fastest); },
       {"glHint(0x0000, 0x1101)"}},
      {"pixel store", [] { GlPix::store(Tag::unpack_alignment, 1); }, {"glPixelStorei(0x0CF5, 1)"}},
      {"clip plane",
       [] {
         // The plane's number is added to the base constant 0x3000, so plane 5, the highest
         // accepted, becomes 0x3005.
         GlMisc::clip_plane(5, {1.0, 0.0, 0.0, 2.0});
       },
       {"glClipPlanef(0x3005, {1, 0, 0, 2})"}},
      {"blend func", [] { Gl::blend_func(Tag::src_alpha, Tag::one_minus_src_alpha); }, {"glBlendFunc(0x0302, 0x0303)"}},
      {"alpha func narrows the reference", [] { Gl::alpha_func(Tag::greater, 0.5); }, {"glAlphaFunc(0x0204, 0.5)"}},
      {"stencil op",
       [] { Gl::stencil_op(Tag::keep, Tag::replace, Tag::incr); },
       {"glStencilOp(0x1E00, 0x1E01, 0x1E02)"}},
      {"client arrays",
       [] {
         GlArray::enable(Tag::point_size);
         GlArray::disable(Tag::point_size);
       },
       {"glEnableClientState(0x8B9C)", "glDisableClientState(0x8B9C)"}},
  };
  for (const auto& c : cases) expect_calls(c);
}

// The OES entry points come from EGL at their first call and reach the driver.
TEST_F(GlCalls, OesEntryPointsReachTheDriver) {
  // GL keeps the address of a client array after the call returns, so the buffer is static and is
  // freed only at the end of the test.
  Raw::Buffer sizes = Raw::alloc_static(Raw::Kind::Float, 4);
  const std::uint32_t tex = GlTex::gen_texture();
  GlTex::bind_texture(Tag::texture_2d, tex);
  // Mipmaps are built from level 0, so the texture needs an image first; 8 x 8 leads to levels of
  // 4, 2 and 1.
  GlTex::image2d(GlPix::create(Raw::Kind::ubyte, Tag::rgba, 8, 8));
  {
    // Starting the recorder here keeps the texture set-up out of the compared list.
    qvtest::GlRecorder rec;
    GlArray::point_size(sizes);
    GlFramebuffer::generate_mipmap(Tag::texture_2d);
    EXPECT_EQ(rec.texts(), (Calls{"glPointSizePointerOES(0x1406, 0, ptr)", "glGenerateMipmapOES(0x0DE1)"}));
  }
  // The recorder only shows that the calls were made; the clear error state shows that the driver
  // accepted them.
  EXPECT_EQ(Gl::get_error(), Tag::no_error);
  GlTex::delete_texture(tex);
  Raw::free_static(sizes);
}

TEST_F(GlCalls, CapabilitiesAndStringsOfTheDriver) {
  Gl::enable(Tag::blend);
  EXPECT_TRUE(Gl::is_enabled(Tag::blend));
  // Besides testing disable, this leaves blending off for the tests that share the context.
  Gl::disable(Tag::blend);
  EXPECT_FALSE(Gl::is_enabled(Tag::blend));
  // A search, not a comparison, because drivers add their own text around the version.
  EXPECT_NE(GlMisc::get_string(Tag::version).find("OpenGL ES-CM 1.1"), std::string::npos);
  EXPECT_FALSE(GlMisc::get_string(Tag::extensions).empty());
}

TEST_F(GlCalls, LightsMaterialsLightModelAndFog) {
  // Single values also travel as arrays of one float, except for fog and the two-side flag. The
  // fog mode GL_EXP2 is 0x0801, which appears as 2049 once passed as a float.
  const Case cases[] = {
      {"spot cutoff is one float for light 0",
       [] { GlLight::light(0, Tag::spot_cutoff, 20.0); },
       {"glLightfv(0x4000, 0x1206, {20})"}},
      {"spot direction",
       [] {
         GlLight::light(0, Tag::spot_direction, {-1.0, -1.0, -1.0});
       },
       {"glLightfv(0x4000, 0x1204, {-1, -1, -1})"}},
      {"ambient",
       [] {
         // The light's number is added to 0x4000, so light 7, the last one accepted, becomes
         // 0x4007.
         GlLight::light(7, Tag::ambient, {0.3, 0.3, 0.3, 1.0});
       },
       {"glLightfv(0x4007, 0x1200, {0.3, 0.3, 0.3, 1})"}},
      {"material",
       [] {
         GlLight::material(Tag::both, Tag::ambient_and_diffuse, {0.341, 0.451, 0.639, 1.0});
       },
       {"glMaterialfv(0x0408, 0x1602, {0.341, 0.451, 0.639, 1})"}},
      {"shininess",
       [] { GlLight::material(Tag::front, Tag::shininess, 30.0); },
       {"glMaterialfv(0x0404, 0x1601, {30})"}},
      {"light model ambient",
       [] {
         GlLight::light_model(Tag::ambient, {0.2, 0.2, 0.2, 1.0});
       },
       {"glLightModelfv(0x0B53, {0.2, 0.2, 0.2, 1})"}},
      {"two side", [] { GlLight::light_model(Tag::two_side, true); }, {"glLightModelf(0x0B52, 1)"}},
      {"light model of another name: no call", [] { GlLight::light_model(Tag::color, true); }, {}},
      {"fog mode is the constant as a float", [] { GlLight::fog(Tag::mode, Tag::exp2); }, {"glFogf(0x0B65, 2049)"}},
      {"fog end", [] { GlLight::fog(Tag::End, 10.0); }, {"glFogf(0x0B64, 10)"}},
      {"fog colour",
       [] {
         GlLight::fog(Tag::color, {1.0, 0.0, 0.0, 1.0});
       },
       {"glFogfv(0x0B66, {1, 0, 0, 1})"}},
      {"fog of another name: no call", [] { GlLight::fog(Tag::ambient, 1.0); }, {}},
  };
  for (const auto& c : cases) expect_calls(c);

  // The driver took the one value as the cutoff.
  GlLight::light(0, Tag::spot_cutoff, 20.0);
  // Starting from 0 makes a query that writes nothing fail the comparison. The value 20 is exact
  // as a float, so plain equality is enough.
  GLfloat cutoff = 0;
  glGetLightfv(GL_LIGHT0, GL_SPOT_CUTOFF, &cutoff);
  EXPECT_EQ(cutoff, 20.0f);
}

TEST_F(GlCalls, RejectedArgumentsMakeNoCall) {
  Raw::Buffer managed = Raw::alloc(Raw::Kind::Float, 12);
  Raw::Buffer floats = Raw::alloc_static(Raw::Kind::Float, 12);
  Raw::Buffer indices = Raw::alloc_static(Raw::Kind::ubyte, 60);
  for (int i = 0; i < 60; ++i) Raw::set(indices, i, i % 4);  // within the 4 vertices of floats
  for (int i = 0; i < 12; ++i) Raw::set_float(floats, i, 0.0);
  // One recorder covers all the refusals, so a single empty list after them proves that each was
  // raised before reaching GL.
  qvtest::GlRecorder rec;
  expect_invalid([&] { GlArray::vertex(Tag::three, managed); }, "GlArray.vertex : buffer must be static");
  expect_invalid([&] { GlArray::tex_coord(Tag::two, managed); }, "GlArray.tex_coord : buffer must be static");
  expect_invalid([&] { GlArray::color(Tag::four, managed); }, "GlArray.color : buffer must be static");
  expect_invalid([&] { GlArray::normal(managed); }, "GlArray.normal : buffer must be static");
  // A pixel format is not a component count. This is refused with the GL error type, unlike the
  // buffer checks above, which raise an invalid argument.
  expect_gl_error([&] { GlArray::vertex(Tag::rgba, floats); }, "ml_glSizeOfValue: invalid size");
  expect_gl_error([&] { GlArray::enable(Tag::texture_2d); }, "ml_glEnableClientState: invalid array");
  expect_gl_error([&] { GlArray::disable(Tag::texture_2d); }, "ml_glDisableClientState: invalid array");
  // The buffer holds 60 one-byte indices, so 61 is the smallest count that would read past its
  // end.
  expect_invalid([&] { GlArray::draw_elements(Tag::triangles, 61, indices); }, "GlArray.draw_elements");
  // Lights run from 0 to 7, so 8 and -1 are the nearest values outside on either side; for clip
  // planes, 0 to 5, it is 6.
  expect_invalid([&] { GlLight::light(8, Tag::spot_cutoff, 20.0); }, "Gl.light");
  expect_invalid([&] { GlLight::light(-1, Tag::ambient, {0.0, 0.0, 0.0, 1.0}); }, "Gl.light");
  expect_invalid([&] { GlMisc::clip_plane(6, {0.0, 0.0, 0.0, 0.0}); }, "Gl.clip_plane");
  EXPECT_EQ(rec.texts(), Calls{});

  // The same buffers pass where they fit, and GL gets element 0 of each.
  GlArray::vertex(Tag::three, floats);
  GlArray::draw_elements(Tag::triangles, 60, indices);
  // This assertion must stop the test on a mismatch, because the next lines index the first two
  // recorded calls.
  ASSERT_EQ(rec.texts(), (Calls{"glVertexPointer(3, 0x1406, 0, ptr)", "glDrawElements(0x0004, 60, 0x1401, ptr)"}));
  EXPECT_EQ(rec.calls()[0].pointer, floats.data());
  EXPECT_EQ(rec.calls()[1].pointer, indices.data());
  Raw::free_static(floats);
  Raw::free_static(indices);
}

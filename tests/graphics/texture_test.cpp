// Texture uploads and their size checks, with the extension string chosen through the recorder.
#include <gtest/gtest.h>

#include <climits>

#include "graphics/GlMisc.hpp"
#include "graphics/GlTex.hpp"
#include "support/expect_error.hpp"
#include "support/gl_fixture.hpp"

using namespace qv;
using Calls = std::vector<std::string>;

namespace {

// Gives each test a bound 2D texture of its own and a process that remembers no extension answer.
// GlTex keeps the first answer it gets, so one test's scripted string would otherwise decide the
// size checks of the next.
class GlTexTest : public qvtest::GlTest {
protected:
  void SetUp() override {
    // The base class goes first, since the lines below already make GL calls.
    qvtest::GlTest::SetUp();
    gl_entry::forget_remembered();
    tex_ = GlTex::gen_texture();
    GlTex::bind_texture(Tag::texture_2d, tex_);
  }
  void TearDown() override {
    GlTex::delete_texture(tex_);
    gl_entry::forget_remembered();  // later tests ask the real driver again
  }
  static GlPix::Image image(int w, int h) { return GlPix::create(Raw::Kind::ubyte, Tag::rgba, w, h); }
  std::uint32_t tex_ = 0;
};

// Near misses on purpose: one name goes on after the wanted one, the other has EXT for OES. A
// plain substring search would take the first for GL_OES_texture_npot and let 300 pass.
const char* const without_npot = "GL_OES_blend_subtract GL_OES_texture_npot_2D GL_EXT_texture_npot";
const char* const with_npot = "GL_OES_blend_subtract GL_OES_texture_npot GL_EXT_texture_npot";

}  // namespace

TEST(GlTex, PowersOfTwo) {
  // 0 and 1 count as powers of two, while a negative number does not.
  const std::pair<std::int64_t, bool> cases[] = {{0, true},   {1, true},    {2, true},   {3, false},
                                                 {256, true}, {300, false}, {512, true}, {-1, false}};
  for (auto [n, pow2] : cases) EXPECT_EQ(GlTex::is_pow2(n), pow2) << n;
}

TEST_F(GlTexTest, Image2dChecksSizesWithoutTheExtension) {
  qvtest::GlRecorder rec;
  rec.answer_string(without_npot);
  expect_gl_error([] { GlTex::image2d(image(300, 256)); }, "GlTex.image2d : bad width");
  expect_gl_error([] { GlTex::image2d(image(256, 300)); }, "GlTex.image2d : bad height");
  // The extension string is read once; no upload was attempted.
  EXPECT_EQ(rec.texts(), Calls{"glGetString(0x1F03)"});

  rec.clear();
  GlTex::image2d(image(512, 256));
  // With the border flag set, one texel on each side is taken off before the check: 514 - 2 = 512
  // and 258 - 2 = 256. GL is still handed the full 514 x 258, with a border of 1.
  GlTex::image2d(image(514, 258), 0, Tag::rgba, true);  // the border is not counted
  EXPECT_EQ(rec.texts(), (Calls{"glTexImage2D(0x0DE1, 0, 0x1908, 512, 256, 0, 0x1908, 0x1401, ptr)",
                                "glTexImage2D(0x0DE1, 0, 0x1908, 514, 258, 1, 0x1908, 0x1401, ptr)"}));
  // The image's own format, 0x80E1 here, serves as both the internal and the pixel format, and the
  // second argument is the mipmap level.
  GlTex::image2d(GlPix::create(Raw::Kind::ubyte, Tag::bgra, 4, 4), 1);
  EXPECT_EQ(rec.texts().back(), "glTexImage2D(0x0DE1, 1, 0x80E1, 4, 4, 0, 0x80E1, 0x1401, ptr)");
}

TEST_F(GlTexTest, TheExtensionLetsAnySizePassAndIsRemembered) {
  qvtest::GlRecorder rec;
  rec.answer_string(with_npot);
  GlTex::image2d(image(300, 200));
  EXPECT_EQ(rec.calls_of("glTexImage2D").size(), 1u);
  // Remembered for the process: a changed string is not read again.
  rec.answer_string(without_npot);
  // 300 is no power of two, so only the remembered answer can make this true.
  EXPECT_TRUE(GlTex::check_pow2(300));
  EXPECT_EQ(rec.calls_of("glGetString").size(), 1u);
  // Compressed uploads are held to powers of two whatever the extensions say.
  Raw::Buffer data = Raw::alloc(Raw::Kind::ubyte, 64);
  expect_gl_error([&] { GlTex::compressed_image2d(Tag::palette4_rgb8, 300, 256, data); },
                  "GlTex.compressed_image2d : bad width");
  expect_gl_error([&] { GlTex::compressed_image2d(Tag::rgb_pvrtc_4bppv1, 256, 300, data); },
                  "GlTex.compressed_image2d : bad height");
  rec.clear();
  // The 64 in the recorded call is the byte length of the buffer, not a figure worked out from 8 x
  // 8.
  GlTex::compressed_image2d(Tag::rgba_pvrtc_2bppv1, 8, 8, data, 0);
  EXPECT_EQ(rec.texts(), Calls{"glCompressedTexImage2D(0x0DE1, 0, 0x8C03, 8, 8, 0, 64, ptr)"});
}

TEST_F(GlTexTest, UploadsRefuseBuffersSmallerThanGlReads) {
  // RGB rows of 3 bytes start 4 bytes apart: a 1 x 2 image needs 7 bytes, not 6.
  const GlPix::Image short_rows{Tag::rgb, 1, 2, Raw::alloc(Raw::Kind::ubyte, 6)};
  // The last row needs no padding after it, so the count is 4 + 3 = 7.
  const GlPix::Image padded{Tag::rgb, 1, 2, Raw::alloc(Raw::Kind::ubyte, 7)};
  qvtest::GlRecorder rec;
  rec.answer_string(without_npot);
  // 1 and 2 are powers of two, so the size check passes and the byte count alone refuses the
  // image.
  expect_invalid([&] { GlTex::image2d(short_rows); }, "GlTex.image2d");
  expect_invalid([&] { GlTex::sub_image2d(0, 0, short_rows); }, "GlTex.sub_image2d");
  // More than GLsizei counts: refused before it is narrowed.
  const Raw::Buffer huge = Raw::alloc(Raw::Kind::ubyte, std::int64_t(INT32_MAX) + 1);
  // The length is 2147483648, which would turn negative as a 32-bit GLsizei.
  expect_invalid([&] { GlTex::compressed_image2d(Tag::palette4_rgb8, 8, 8, huge); }, "GlTex.compressed_image2d");
  EXPECT_EQ(rec.texts(), Calls{"glGetString(0x1F03)"}) << "a refused upload reaches GL";

  GlTex::image2d(padded);
  GlTex::sub_image2d(0, 0, padded);
  EXPECT_EQ(rec.calls_of("glTexImage2D").size(), 1u);
  EXPECT_EQ(rec.calls_of("glTexSubImage2D").size(), 1u);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GlTexTest, ExtensionIsFoundAsAWholeWordAnywhere) {
  const std::pair<const char*, bool> lists[] = {
      {"GL_OES_texture_npot", true},
      {"GL_OES_texture_npot GL_OES_x", true},
      {"GL_OES_x GL_OES_texture_npot GL_OES_y", true},
      {"GL_OES_x GL_OES_texture_npot", true},
      {"GL_OES_texture_npot_2D GL_OES_x", false},
      {"X_GL_OES_texture_npot", false},
      {"GL_OES_texture_np", false},
      {"", false},
  };
  qvtest::GlRecorder rec;
  // One recorder serves all the lists, and the result follows each new string: check_extension
  // reads the string at every call, unlike the remembered answer behind check_pow2.
  for (auto [list, found] : lists) {
    rec.answer_string(list);
    EXPECT_EQ(GlMisc::check_extension("GL_OES_texture_npot"), found) << '"' << list << '"';
  }
  // The text has 5 characters. 4 still lies within it, while 6 is past its end and must give false
  // although "b" occurs twice.
  EXPECT_TRUE(GlMisc::check_substring(',', 4, "b", "a,b,b"));
  EXPECT_FALSE(GlMisc::check_substring(',', 6, "b", "a,b,b"));
}

TEST_F(GlTexTest, GeneratedNamesAreDistinctAndUploadsReachTheDriver) {
  qvtest::GlRecorder rec;
  const std::vector<std::uint32_t> names = GlTex::gen_textures(2);
  ASSERT_EQ(names.size(), 2u);
  EXPECT_NE(names[0], 0u);
  EXPECT_NE(names[0], names[1]);
  // Both names come from a single call, not one call for each name.
  EXPECT_EQ(rec.texts(), Calls{"glGenTextures(2, out)"});
  GlTex::delete_textures(names);

  // A 2x2 image goes up whole and can be replaced in part.
  GlPix::Image img = image(2, 2);
  // A 2 x 2 RGBA image has 16 bytes, and the largest value stored, 15 * 16 = 240, still fits a
  // byte.
  for (int i = 0; i < 16; ++i) Raw::set(img.raw, i, i * 16);
  GlTex::image2d(img);
  // Offset 1, 1 with size 1 x 1 is the last texel, so the replacement ends exactly at the image's
  // edge.
  GlTex::sub_image2d(1, 1, GlPix::create(Raw::Kind::ubyte, Tag::rgba, 1, 1));
  EXPECT_EQ(rec.texts().back(), "glTexSubImage2D(0x0DE1, 0, 1, 1, 1, 1, 0x1908, 0x1401, ptr)");
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

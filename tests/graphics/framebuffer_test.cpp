// Framebuffer and renderbuffer objects on the real driver, and the mappings of their answers.
#include <gtest/gtest.h>

#include "graphics/Gl.hpp"
#include "graphics/GlClear.hpp"
#include "graphics/GlFramebuffer.hpp"
#include "graphics/GlPix.hpp"
#include "graphics/GlTex.hpp"
#include "support/expect_error.hpp"
#include "support/gl_fixture.hpp"

using namespace qv;
namespace Fb = qv::GlFramebuffer;
using gl_entry::Entry;

namespace {

// TearDown runs even when an ASSERT has left a test body early, so a framebuffer bound by one test
// does not stay the target of the next one's drawing.
class GlFramebufferTest : public qvtest::GlTest {
protected:
  void TearDown() override { Fb::bind_framebuffer(Tag::framebuffer, Fb::no_framebuffer); }
};

// Puts one function in the entry table for the scope of a test.
template <class F>
struct Slot {
  // The old pointer is saved in the initialiser list, before the body overwrites the entry. F is
  // deduced from both arguments, so a lambda has to be turned into a plain function pointer with a
  // unary plus, or the two deductions disagree.
  Slot(F gl_entry::Table::*member, F f) : member_(member), saved_(gl_entry::gl.*member) { gl_entry::gl.*member = f; }
  // Putting the saved pointer back here also covers a test that leaves its scope early. Two slots
  // on the same entry must end in reverse order of creation, which nested scopes give.
  ~Slot() { gl_entry::gl.*member_ = saved_; }
  F gl_entry::Table::*member_;
  F saved_;
};

}  // namespace

TEST_F(GlFramebufferTest, CompleteFramebufferFromRealRenderbuffersClearsToTheColour) {
  const int w = 320, h = 480;
  const std::uint32_t fb = Fb::gen_framebuffer();
  const std::vector<std::uint32_t> rbs = Fb::gen_renderbuffers(2);
  ASSERT_EQ(rbs.size(), 2u);
  EXPECT_NE(rbs[0], rbs[1]);
  Fb::bind_framebuffer(Tag::framebuffer, fb);
  // Binding is what creates the object behind a generated name. It has no images yet, so the
  // driver reports a missing attachment rather than an error.
  EXPECT_EQ(Fb::check_framebuffer_status(Tag::framebuffer), Tag::incomplete_missing_attachment);

  // Storage and parameter queries act on the renderbuffer bound at the moment, not on a name, so
  // each one is bound before it is sized and queried. The attach call does take the name.
  Fb::bind_renderbuffer(Tag::renderbuffer, rbs[0]);
  Fb::renderbuffer_storage(Tag::renderbuffer, Tag::rgba8, w, h);
  Fb::framebuffer_renderbuffer(Tag::framebuffer, Tag::color0, Tag::renderbuffer, rbs[0]);
  EXPECT_EQ(Fb::get_renderbuffer_parameter(Tag::renderbuffer, Tag::width), w);
  EXPECT_EQ(Fb::get_renderbuffer_parameter(Tag::renderbuffer, Tag::height), h);
  EXPECT_EQ(Fb::get_renderbuffer_parameter(Tag::renderbuffer, Tag::red_size), 8);
  EXPECT_EQ(Fb::get_renderbuffer_format(Tag::renderbuffer, Tag::internal_format), Tag::rgba8);

  Fb::bind_renderbuffer(Tag::renderbuffer, rbs[1]);
  Fb::renderbuffer_storage(Tag::renderbuffer, Tag::depth_component16, w, h);
  Fb::framebuffer_renderbuffer(Tag::framebuffer, Tag::depth, Tag::renderbuffer, rbs[1]);
  EXPECT_EQ(Fb::get_renderbuffer_format(Tag::renderbuffer, Tag::internal_format), Tag::depth_component16);
  // A driver may give more depth bits than were asked for, so this is a lower bound, unlike the 8
  // red bits of rgba8.
  EXPECT_GE(Fb::get_renderbuffer_parameter(Tag::renderbuffer, Tag::depth_size), 16);
  // Both images have storage of the same w by h, which the status needs: a missing or differently
  // sized image would keep it from being complete.
  EXPECT_EQ(Fb::check_framebuffer_status(Tag::framebuffer), Tag::complete);

  const auto color = Fb::get_attachment_type(Tag::framebuffer, Tag::color0);
  EXPECT_EQ(color.type, Tag::renderbuffer);
  EXPECT_EQ(color.name, rbs[0]);
  // An attachment point with nothing on it is a valid question: it answers none with name 0
  // instead of raising.
  const auto stencil = Fb::get_attachment_type(Tag::framebuffer, Tag::stencil);
  EXPECT_EQ(stencil.type, Tag::none);
  EXPECT_EQ(stencil.name, 0u);

  // The whole chain on real pixels: every pixel read back is the clear colour.
  GlClear::color(0.2, 0.4, 0.6, 1.0);
  GlClear::clear({Tag::color, Tag::depth});
  GlPix::Image image = GlPix::read(0, 0, w, h, Tag::rgba, Raw::Kind::ubyte);
  // This has to be an ASSERT: the loop below indexes up to 4 * 320 * 480 - 1 = 614399 through a
  // bare pointer and would run past a shorter buffer.
  ASSERT_EQ(Raw::length(image.raw), 4LL * w * h);
  const auto* p = static_cast<const std::uint8_t*>(image.raw.data());
  int wrong = 0;
  // Each component is the clear value times 255: 0.2 gives 51, 0.4 gives 102, 0.6 gives 153 and
  // 1.0 gives 255. Counting mismatches leaves one failure message instead of up to 153600.
  for (int i = 0; i < w * h; ++i)
    if (p[4 * i] != 51 || p[4 * i + 1] != 102 || p[4 * i + 2] != 153 || p[4 * i + 3] != 255) ++wrong;
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(Gl::get_error(), Tag::no_error);

  Fb::bind_framebuffer(Tag::framebuffer, Fb::no_framebuffer);
  Fb::delete_renderbuffers(rbs);
  Fb::delete_framebuffer(fb);
  EXPECT_FALSE(Fb::is_framebuffer(fb));
  EXPECT_FALSE(Fb::is_renderbuffer(rbs[0]));
}

TEST_F(GlFramebufferTest, TextureAttachmentIsReportedWithItsName) {
  const std::uint32_t fb = Fb::gen_framebuffer();
  const std::uint32_t tex = GlTex::gen_texture();
  GlTex::bind_texture(Tag::texture_2d, tex);
  // The texture needs an image before it can complete a framebuffer; a bare name has no size to
  // render into.
  GlTex::image2d(GlPix::create(Raw::Kind::ubyte, Tag::rgba, 16, 16));
  Fb::bind_framebuffer(Tag::framebuffer, fb);
  Fb::framebuffer_texture2d(Tag::framebuffer, Tag::color0, Tag::texture_2d, tex, 0);
  const auto a = Fb::get_attachment_type(Tag::framebuffer, Tag::color0);
  EXPECT_EQ(a.type, Tag::texture);
  EXPECT_EQ(a.name, tex);
  EXPECT_EQ(Fb::check_framebuffer_status(Tag::framebuffer), Tag::complete);
  Fb::bind_framebuffer(Tag::framebuffer, Fb::no_framebuffer);
  Fb::delete_framebuffer(fb);
  GlTex::delete_texture(tex);
}

TEST_F(GlFramebufferTest, StatusValuesMapToNamesAndOthersRaise) {
  const std::pair<std::int64_t, Tag> statuses[] = {
      {0x8CD5, Tag::complete},
      {0x8CD6, Tag::incomplete_attachment},
      {0x8CD7, Tag::incomplete_missing_attachment},
      {0x8CD9, Tag::incomplete_dimensions},
      {0x8CDA, Tag::incomplete_formats},
      {0x8CDD, Tag::unsupported},
  };
  // While the recorder is in scope the status comes from answer, so values a real driver can
  // hardly be made to return are reachable.
  qvtest::GlRecorder rec;
  for (auto [value, tag] : statuses) {
    rec.answer(Entry::CheckFramebufferStatusOES, value);
    EXPECT_EQ(Fb::check_framebuffer_status(Tag::framebuffer), tag) << value;
  }
  // 0x8CD8 lies in the gap between two mapped values, so a check on the range alone would let it
  // through. 0 is what GL returns when the status call itself fails.
  for (std::int64_t value : {0x8CD8, 0x0}) {
    rec.answer(Entry::CheckFramebufferStatusOES, value);
    expect_gl_error([] { Fb::check_framebuffer_status(Tag::framebuffer); }, "glCheckFramebufferStatus: unknown status");
  }
  EXPECT_EQ(rec.calls().back().text, "glCheckFramebufferStatusOES(0x8D40)");
}

TEST_F(GlFramebufferTest, NamesOutsideTheirSetsRaiseBeforeTheCall) {
  qvtest::GlRecorder rec;
  // Tag::color names the buffer for a clear, while attachments are named color0, depth and
  // stencil. The two are easy to swap, and both are valid tags, so only a check at run time can
  // tell them apart.
  expect_gl_error([] { Fb::framebuffer_renderbuffer(Tag::framebuffer, Tag::color, Tag::renderbuffer, 1); },
                  "glFramebufferRenderbuffer: unknown attachment");
  expect_gl_error([] { Fb::framebuffer_texture2d(Tag::framebuffer, Tag::texture, Tag::texture_2d, 1, 0); },
                  "glFramebufferTexture2D: unknown attachment");
  expect_gl_error([] { Fb::get_attachment_type(Tag::framebuffer, Tag::color); },
                  "glGetFramebufferAttachmentType: unknown attachment type");
  // The two renderbuffer queries split the parameters between them: internal_format answers with a
  // tag and is refused here, width answers with a number and is refused by the other. Both raise
  // the same text.
  expect_gl_error([] { Fb::get_renderbuffer_parameter(Tag::renderbuffer, Tag::internal_format); },
                  "glGetRenderbufferParameter: unknown param");
  expect_gl_error([] { Fb::get_renderbuffer_format(Tag::renderbuffer, Tag::width); },
                  "glGetRenderbufferParameter: unknown param");
  expect_gl_error([] { Fb::renderbuffer_storage(Tag::renderbuffer, Tag::bgra, 1, 1); }, "Unknown tag");
  EXPECT_TRUE(rec.calls().empty());
  EXPECT_EQ(Fb::translate_enum(Tag::renderbuffer), 0x8D41);
}

TEST_F(GlFramebufferTest, AnswersOutsideTheKnownValuesRaise) {
  {
    // The name asked for is valid, so the error must come from the answer. GL_RGBA is a real
    // constant, but not one of the sized formats the mapping knows.
    Slot slot(
        &gl_entry::Table::GetRenderbufferParameterivOES, +[](GLenum, GLenum, GLint* v) { *v = GL_RGBA; });
    expect_gl_error([] { Fb::get_renderbuffer_format(Tag::renderbuffer, Tag::internal_format); },
                    "glGetRenderbufferParameter: unknown internal format");
  }
  {
    // GL_TEXTURE_2D is a texture target, not the object type GL_TEXTURE, so it must not be taken
    // for a texture attachment.
    Slot slot(
        &gl_entry::Table::GetFramebufferAttachmentParameterivOES,
        +[](GLenum, GLenum, GLenum, GLint* v) { *v = GL_TEXTURE_2D; });
    expect_gl_error([] { Fb::get_attachment_type(Tag::framebuffer, Tag::depth); },
                    "glGetFramebufferAttachmentType: unknown object type");
  }
}

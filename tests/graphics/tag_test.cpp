/*
 * Checks how tags turn into GL constants and names, and that tags without a constant are stopped
 * before they reach the driver. A tag's position in the enumeration decides whether it translates:
 * those below kTagTableSize do, the later ones raise "Unknown tag", yet all have a name that
 * find_tag maps back. The last test carries this through the array and enable calls, with a
 * recorder showing that no GL call was made.
 */
#include <gtest/gtest.h>

#include <set>

#include "graphics/GlArray.hpp"
#include "graphics/GlTag.hpp"
#include "support/expect_error.hpp"
#include "support/gl_fixture.hpp"

using namespace qv;

namespace {
class GlTagTest : public qvtest::GlTest {};
}  // namespace

TEST(GlTag, TranslatesTableNamesToTheirConstants) {
  // Names may share a constant: zero and points are both 0, one and lines both 1. A constant
  // therefore cannot be mapped back to a single tag.
  const std::pair<Tag, std::uint32_t> cases[] = {
      {Tag::texture_2d, 0x0DE1},
      {Tag::zero, 0},
      {Tag::points, 0},
      {Tag::one, 1},
      {Tag::lines, 1},
      {Tag::both, 0x0408},
      {Tag::ubyte, 0x1401},
      {Tag::ushort, 0x1403},
      {Tag::Short, 0x1402},
      {Tag::Float, 0x1406},
      {Tag::min_filter, 0x2801},
      {Tag::wrap_t, 0x2803},
      {Tag::And, 0x1501},
      {Tag::Or, 0x1507},
      {Tag::Xor, 0x1506},
      {Tag::texture, 0x1702},
      {Tag::light7, 0x4007},
      {Tag::extensions, 0x1F03},
      {Tag::renderbuffer, 0x8D41},
      {Tag::framebuffer, 0x8D40},
      {Tag::rgb565, 0x8D62},
      {Tag::depth_component16, 0x81A5},
      {Tag::palette4_rgb8, 0x8B90},
      {Tag::palette8_rgb5_a1, 0x8B99},
  };
  for (auto [tag, value] : cases) EXPECT_EQ(translate(tag), value) << tag_name(tag);
}

// Exactly the first 155 names translate; every name has its own text.
TEST(GlTag, TableHoldsTheFirst155NamesAndNoOthers) {
  std::set<std::string_view> names;
  // The cast relies on tags being numbered without gaps from 0 to kTagCount - 1, and on the
  // translatable ones coming first. A tag inserted among them shifts the boundary.
  for (std::size_t i = 0; i < kTagCount; ++i) {
    const Tag t = static_cast<Tag>(i);
    const std::string_view name = tag_name(t);
    EXPECT_TRUE(names.insert(name).second) << "duplicate name " << name;
    EXPECT_EQ(find_tag(name), t) << name;
    if (i < kTagTableSize)
      EXPECT_NO_THROW(translate(t)) << name;
    else
      expect_gl_error([&] { translate(t); }, "Unknown tag");
  }
  // Enumerators that would clash with C++ keywords are capitalised, but their text is not: Short
  // reads "short". End keeps its capital in both.
  EXPECT_EQ(tag_name(Tag::Short), "short");
  EXPECT_EQ(tag_name(Tag::End), "End");
  EXPECT_FALSE(find_tag("GL_TEXTURE_2D"));
}

TEST(GlTag, BufferKindsHaveGlTypesOnlyForTheFiveTableKinds) {
  using K = Raw::Kind;
  const std::pair<K, std::uint32_t> typed[] = {
      {K::byte, 0x1400}, {K::ubyte, 0x1401}, {K::Short, 0x1402}, {K::ushort, 0x1403}, {K::Float, 0x1406}};
  for (auto [k, value] : typed) EXPECT_EQ(gl_type(k), value);
  for (K k : {K::bitmap, K::Int, K::uint, K::Long, K::ulong, K::Double})
    expect_gl_error([&] { gl_type(k); }, "Unknown tag");
}

TEST_F(GlTagTest, UnknownTagIsRaisedBeforeAnyGlCall) {
  // Neither Double nor Int has a GL type, so the array calls fail while translating the buffer's
  // kind, whatever the buffer holds.
  Raw::Buffer doubles = Raw::alloc_static(Raw::Kind::Double, 9);
  Raw::Buffer ints = Raw::alloc_static(Raw::Kind::Int, 9);
  qvtest::GlRecorder rec;
  expect_gl_error([&] { GlArray::vertex(Tag::three, doubles); }, "Unknown tag");
  expect_gl_error([&] { GlArray::normal(ints); }, "Unknown tag");
  // vertex is an ordinary tag for GlArray, but it has no constant to pass to GL.
  expect_gl_error([&] { Gl::enable(Tag::vertex); }, "Unknown tag");
  // The message is evaluated only if the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(rec.calls().empty()) << rec.texts().front();
  Raw::free_static(doubles);
  Raw::free_static(ints);
}

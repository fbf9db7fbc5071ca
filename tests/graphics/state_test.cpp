// Errors, matrices and pixel images on the real driver, and a drawn frame read back.
#include <gtest/gtest.h>

#include <climits>

#include "graphics/Gl.hpp"
#include "graphics/GlArray.hpp"
#include "graphics/GlClear.hpp"
#include "graphics/GlDraw.hpp"
#include "graphics/GlMat.hpp"
#include "graphics/GlPix.hpp"
#include "support/expect_error.hpp"
#include "support/gl_fixture.hpp"
#include "support/support.hpp"

using namespace qv;
using gl_entry::Entry;

namespace {
class GlState : public qvtest::GlTest {};
}  // namespace

TEST_F(GlState, PendingErrorsOfTheRealDriverAreRaised) {
  EXPECT_EQ(Gl::get_error(), Tag::no_error);
  EXPECT_NO_THROW(Gl::raise_error());
  // GL records a negative size as an error and ignores the call. The error stays pending until it
  // is read, and raising it consumes it, so the bad call is repeated before the next check.
  GlDraw::viewport(0, 0, -1, -1);
  expect_gl_error([] { Gl::raise_error(); }, "Invalid Value");
  GlDraw::viewport(0, 0, -1, -1);
  expect_gl_error([] { Gl::raise_error("viewport"); }, "viewport: Invalid Value");
  Gl::enable(Tag::points);  // GL_POINTS (0) is no capability
  EXPECT_EQ(Gl::get_error(), Tag::invalid_enum);
  // The read above cleared the pending error; without that, one mistake would be reported again by
  // later checks.
  EXPECT_EQ(Gl::get_error(), Tag::no_error);
}

TEST_F(GlState, ErrorCodesMapToNamesAndTexts) {
  struct Code {
    std::int64_t value;
    Tag tag;
    const char* text;
  };
  const Code codes[] = {
      {0x0500, Tag::invalid_enum, "Invalid Enum"},           {0x0501, Tag::invalid_value, "Invalid Value"},
      {0x0502, Tag::invalid_operation, "Invalid Operation"}, {0x0503, Tag::stack_overflow, "Stack Overflow"},
      {0x0504, Tag::stack_underflow, "Stack Underflow"},     {0x0505, Tag::out_of_memory, "Out of Memory"}};
  qvtest::GlRecorder rec;
  for (const Code& c : codes) {
    // The scripted answer is not used up by the first read, so get_error and raise_error see the
    // same code. The label given to raise_error goes before the text with a colon.
    rec.answer(Entry::GetError, c.value);
    EXPECT_EQ(Gl::get_error(), c.tag);
    expect_gl_error([] { Gl::raise_error("glDraw"); }, std::string("glDraw: ") + c.text);
  }
  rec.answer(Entry::GetError, 0x0506);
  expect_gl_error([] { Gl::get_error(); }, "glGetError: unknown error");
  // An unmapped code fails while it is being read, so raise_error passes on the error of get_error
  // instead of a text of its own.
  expect_gl_error([] { Gl::raise_error(); }, "glGetError: unknown error");
}

TEST_F(GlState, MatricesAreCheckedAndRoundTripThroughGl) {
  // A matrix is exactly 16 elements: one fewer is refused by load, and one more by mult.
  expect_invalid([] { GlMat::load(Raw::alloc(Raw::Kind::Float, 15)); }, "GlMat.load");
  expect_invalid([] { GlMat::mult(Raw::alloc(Raw::Kind::Float, 17)); }, "GlMat.mult");
  // 16 bytes where GL reads 16 floats.
  expect_invalid([] { GlMat::load(Raw::alloc(Raw::Kind::ubyte, 16)); }, "GlMat.load");
  // The element count is right here, but GL would read the 8-byte doubles as 4-byte floats.
  expect_invalid([] { GlMat::of_raw(Raw::alloc(Raw::Kind::Double, 16)); }, "GlMat.of_raw");
  // The shape is checked both ways: first a row is missing, then the last row is one value short.
  expect_invalid([] { GlMat::of_array({{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}); }, "GlMat.of_array");
  expect_invalid([] { GlMat::of_array({{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 1}}); }, "GlMat.of_array");

  // Each row of the array is one column of the GL matrix: the last row carries the translation.
  const std::vector<std::vector<double>> rows = {{1, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 3, 0}, {4, 5, 6, 1}};
  // The mode is chosen first because push, load and pop act on the current matrix stack. The push
  // and pop pair leaves the modelview matrix as the test found it.
  GlMat::mode(Tag::modelview);
  GlMat::push();
  GlMat::load(GlMat::of_array(rows));
  // Small whole numbers are exact in 32-bit floats, so the matrices can be compared for equality
  // here and below.
  EXPECT_EQ(GlMat::to_array(GlMat::get_matrix(Tag::modelview_matrix)), rows);
  GlMat::load_identity();
  // GL multiplies each new matrix on the right, so the scale applies to points first and leaves
  // the translation at 4, 5, 6. In the opposite order the last row would hold 4, 10, 18.
  GlMat::translate(4, 5, 6);
  GlMat::scale(1, 2, 3);
  EXPECT_EQ(GlMat::to_array(GlMat::get_matrix(Tag::modelview_matrix)), rows);
  GlMat::pop();
  EXPECT_EQ(Gl::get_error(), Tag::no_error);
}

TEST(GlPix, ImagesOverBuffersOfTheNeededSize) {
  // texture_2d is no pixel format; it shows that a tag without a size of its own counts as 1
  // instead of raising.
  const std::pair<Tag, int> sizes[] = {
      {Tag::rgba, 4},  {Tag::bgra, 4},      {Tag::rgb, 3},       {Tag::luminance_alpha, 2},
      {Tag::alpha, 1}, {Tag::luminance, 1}, {Tag::texture_2d, 1}};
  for (auto [format, size] : sizes) EXPECT_EQ(Gl::format_size(format), size) << tag_name(format);

  // 512 * 256 pixels of 4 bytes need exactly 524288 bytes, and the next check takes one byte away.
  const GlPix::Image img = GlPix::of_raw(Raw::alloc(Raw::Kind::ubyte, 524288), Tag::rgba, 512, 256);
  EXPECT_EQ(img.width, 512);
  expect_invalid([] { GlPix::of_raw(Raw::alloc(Raw::Kind::ubyte, 524287), Tag::rgba, 512, 256); }, "GlPix.of_raw");
  // A bitmap buffer holds 8 elements per byte.
  EXPECT_NO_THROW(GlPix::of_raw(Raw::alloc(Raw::Kind::bitmap, 2), Tag::alpha, 4, 4));
  // Two bytes hold 16 one-bit elements, enough for 4 by 4 above but one short of 17 by 1.
  expect_invalid([] { GlPix::of_raw(Raw::alloc(Raw::Kind::bitmap, 2), Tag::alpha, 17, 1); }, "GlPix.of_raw");

  EXPECT_EQ(Raw::length(GlPix::create(Raw::Kind::ubyte, Tag::rgb, 3, 2).raw), 21);  // the first row padded
  // 9 * 2 = 18 bits are rounded up to 3 bytes.
  EXPECT_EQ(Raw::length(GlPix::create(Raw::Kind::bitmap, Tag::alpha, 9, 2).raw), 3);
  // An image without pixels still gets one element.
  EXPECT_EQ(Raw::length(GlPix::create(Raw::Kind::bitmap, Tag::alpha, 0, 0).raw), 1);
  // raw_pos returns a function from x and y to the index of a pixel's first element: (1 * 10 + 3)
  // * 4 = 52.
  EXPECT_EQ(GlPix::raw_pos(GlPix::create(Raw::Kind::ubyte, Tag::rgba, 10, 2))(3, 1), 52);
  EXPECT_EQ(GlPix::raw_pos(GlPix::create(Raw::Kind::bitmap, Tag::alpha, 17, 2))(0, 1), 3);
}

TEST(GlPix, SizesCountGlsRowPaddingAndNeverWrap) {
  struct Row {
    Raw::Kind kind;
    Tag format;
    int width, height;
    std::int64_t needed;  // elements of kind GL reads; one fewer is refused
  };
  // The size is the row distance times height - 1 plus one unpadded row, with rows starting on
  // 4-byte boundaries. For luminance_alpha 3 by 3 a row is 6 bytes, placed 8 apart: 2 * 8 + 6 =
  // 22. For ushort the 8 + 6 = 14 bytes count as 7 elements.
  const Row rows[] = {
      {Raw::Kind::ubyte, Tag::rgba, 512, 256, 524288},  // rows of 4-byte pixels need no padding
      {Raw::Kind::ubyte, Tag::rgb, 3, 2, 21},           // rows of 9 bytes start 12 bytes apart
      {Raw::Kind::ubyte, Tag::rgb, 4, 3, 36},           // 12-byte rows: none
      {Raw::Kind::ubyte, Tag::rgb, 1, 1, 3},            // the last row is never padded
      {Raw::Kind::ubyte, Tag::luminance_alpha, 3, 3, 22},
      {Raw::Kind::ubyte, Tag::alpha, 5, 2, 13},
      {Raw::Kind::ushort, Tag::rgb, 1, 2, 7},  // 6-byte rows, 8 bytes apart
      {Raw::Kind::Float, Tag::rgb, 3, 2, 18},  // 4-byte elements are aligned already
  };
  // Four paths have to agree on each size: of_raw accepts it and refuses one element fewer, create
  // allocates exactly that many, and fits gives the same verdict.
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(tag_name(r.format)) + " " + std::to_string(r.width) + "x" + std::to_string(r.height));
    EXPECT_NO_THROW(GlPix::of_raw(Raw::alloc(r.kind, r.needed), r.format, r.width, r.height));
    expect_invalid([&] { GlPix::of_raw(Raw::alloc(r.kind, r.needed - 1), r.format, r.width, r.height); },
                   "GlPix.of_raw");
    const GlPix::Image made = GlPix::create(r.kind, r.format, r.width, r.height);
    EXPECT_EQ(Raw::length(made.raw), r.needed);
    EXPECT_TRUE(GlPix::fits(made));
    // The image is built by hand because of_raw would refuse this buffer before fits could be
    // asked.
    EXPECT_FALSE(GlPix::fits(GlPix::Image{r.format, r.width, r.height, Raw::alloc(r.kind, r.needed - 1)}));
  }
  // The product no longer wraps into a small size.
  for (Tag format : {Tag::rgba, Tag::alpha}) {
    // INT_MAX * INT_MAX wraps to 1 in 32 bits, so an rgba image would seem to need just the 4
    // bytes given. In 64 bits the product with 4 overflows as well.
    expect_invalid([&] { GlPix::of_raw(Raw::alloc(Raw::Kind::ubyte, 4), format, INT_MAX, INT_MAX); }, "GlPix.of_raw");
    expect_invalid([&] { GlPix::of_raw(Raw::alloc(Raw::Kind::bitmap, 4), format, INT_MAX, INT_MAX); }, "GlPix.of_raw");
  }
  // create has no buffer to refuse, so an impossible size ends as an allocation failure, not as an
  // invalid argument.
  EXPECT_THROW(GlPix::create(Raw::Kind::Double, Tag::rgba, INT_MAX, INT_MAX), Out_of_memory);
}

// A red square drawn from static client arrays over the clear colour, on real pixels.
TEST_F(GlState, DrawsFromStaticArraysOntoRealPixels) {
  qvtest::Offscreen target(64, 64);
  const double corners[] = {-0.5, -0.5, 0.0, 0.5, -0.5, 0.0, 0.5, 0.5, 0.0, -0.5, 0.5, 0.0};
  // GL keeps the address of a client array and reads it when drawing, so the buffers must stay in
  // place until the draw is done. They are static and are freed by hand at the end.
  Raw::Buffer vertices = Raw::alloc_static(Raw::Kind::Float, 12);
  Raw::write_float(vertices, 0, corners);
  Raw::Buffer indices = Raw::alloc_static(Raw::Kind::ubyte, 6);
  // Two triangles share the diagonal from corner 0 to corner 2, so four vertices are enough for
  // six indices.
  const std::int64_t quad[] = {0, 1, 2, 0, 2, 3};
  Raw::write(indices, 0, quad);

  // With both matrices at identity the corners are already normalised device coordinates: on 64
  // pixels, -0.5 lands at 16 and 0.5 at 48.
  GlMat::mode(Tag::projection);
  GlMat::load_identity();
  GlMat::mode(Tag::modelview);
  GlMat::load_identity();
  // Lighting, texturing and the depth test could each change or drop the plain red, and GL keeps
  // such switches from earlier drawing.
  Gl::disable(Tag::lighting);
  Gl::disable(Tag::texture_2d);
  Gl::disable(Tag::depth_test);
  GlClear::color(0.0, 0.0, 0.0);
  GlClear::clear({Tag::color, Tag::depth});
  GlDraw::color(1.0, 0.0, 0.0);
  GlArray::enable(Tag::vertex);
  GlArray::vertex(Tag::three, vertices);
  // Seven indices from a buffer of six are refused; GL itself takes a bare pointer and would read
  // past the end.
  expect_invalid([&] { GlArray::draw_elements(Tag::triangles, 7, indices); }, "GlArray.draw_elements");
  GlArray::draw_elements(Tag::triangles, 6, indices);
  GlArray::disable(Tag::vertex);
  // The current colour outlives the draw, so white, GL's initial value, is put back for whatever
  // draws next.
  GlDraw::color(1.0, 1.0, 1.0);

  // Pixels are packed with red in the top byte and alpha in the lowest. The first two points lie
  // inside the 16 to 48 square, the last two outside it, where the opaque black clear colour must
  // remain.
  EXPECT_EQ(target.pixel(32, 32), 0xFF0000FFu);
  EXPECT_EQ(target.pixel(20, 44), 0xFF0000FFu);
  EXPECT_EQ(target.pixel(2, 2), 0x000000FFu);
  EXPECT_EQ(target.pixel(61, 61), 0x000000FFu);
  target.write_png(qvtest::picture_path("gl_square.png"));
  EXPECT_EQ(Gl::get_error(), Tag::no_error);
  Raw::free_static(vertices);
  Raw::free_static(indices);
}

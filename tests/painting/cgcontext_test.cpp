/*
 * Checks the CgContext drawing calls by painting small bitmaps and reading their pixels back, from
 * context creation through fills, strokes and extreme coordinates to text with and without a font.
 * Unless a context is flipped, y grows upward while memory row 0 is the top, so the unit row
 * starting at y lands in memory row height - 1 - y. Filling or stroking a path uses the colour,
 * line and transform state set before it and consumes the path. Text depends on the font, drawing
 * mode and position held in the context, and showText moves that position on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "graphics/errors.hpp"
#include "host/cg/cg.hpp"
#include "paint_fixture.hpp"
#include "support/expect_error.hpp"
#include "support/support.hpp"

namespace cg = qv::CgContext;
using qv::Color;
using qv::Point;
using qv::Rect;
using qvtest::Bitmap;
using qvtest::Rgba;

namespace {

constexpr Color kRed{1.0, 0.0, 0.0, 1.0};

// Counts pixels whose alpha is not zero, faint edge pixels included, so it only means something on
// a bitmap that started out cleared to 0.
int painted_pixels(const Bitmap& b) {
  int n = 0;
  for (int y = 0; y < b.height; ++y)
    for (int x = 0; x < b.width; ++x) n += b.at(x, y)[3] != 0;
  return n;
}

// Adds a closed subpath and paints nothing itself. The corner order sets the winding: passing y0
// greater than y1 turns it the other way.
void square(const cg::Ctx& c, double x0, double y0, double x1, double y1) {
  cg::moveToPoint(c, {x0, y0});
  cg::addLineToPoint(c, {x1, y0});
  cg::addLineToPoint(c, {x1, y1});
  cg::addLineToPoint(c, {x0, y1});
  cg::closePath(c);
}

// The same context seen as the host's type, for calls the wrapper doesn't offer. It is only a
// cast, so the Bitmap still owns and releases the context.
host::cg::CGContextRef native(const cg::Ctx& c) { return reinterpret_cast<host::cg::CGContextRef>(c.native); }

}  // namespace

TEST(CgContextCreate, PixelBufferHoldsFourBytesPerPixelInRowsOfWidthTimesFour) {
  struct Case {
    int w, h;
    std::int64_t bytes;
  };
  // Four bytes per pixel: 512 * 256 * 4 = 524288 and 512 * 512 * 4 = 1048576.
  for (Case k : {Case{512, 256, 524288}, Case{512, 512, 1048576}}) {
    Bitmap b(k.w, k.h);
    qv::Raw::Buffer data = cg::getData(b.ctx);
    EXPECT_EQ(qv::Raw::byte_size(data), k.bytes);
    EXPECT_EQ(qv::Raw::kind(data), qv::Raw::Kind::ubyte);
    EXPECT_TRUE(qv::Raw::is_static(data));
    // getData must give the context's own memory and not a copy, or the painting below would not
    // show in it.
    EXPECT_EQ(data.data(), b.bytes());
    // One pixel on the second device row from the top: the second row in memory, 2048 bytes on.
    cg::setFillColor(b.ctx, kRed);
    // With y upward, the unit row from h - 2 to h - 1 is the second from the top, which is memory
    // row 1 and starts at byte 512 * 4 = 2048.
    cg::fillRect(b.ctx, {0.0, double(k.h - 2), 1.0, 1.0});
    EXPECT_EQ(b.at(0, 1), (Rgba{255, 0, 0, 255}));
    // Offset 3 in a pixel is its alpha. The pixel above and the one to the right must stay clear,
    // which catches a wrong row length or a rectangle that spreads.
    EXPECT_EQ(b.bytes()[2048 + 3], 255);
    EXPECT_EQ(b.bytes()[3], 0);
    EXPECT_EQ(b.bytes()[2048 + 4 + 3], 0);
  }
}

TEST(CgContextCreate, ZeroSidesPaintNothingNegativeSidesFail) {
  // An empty bitmap is valid: its buffer has 0 bytes, and rectangles, paths and text drawn into it
  // must return normally.
  for (auto [w, h] : {std::pair{0, 0}, std::pair{0, 16}, std::pair{16, 0}}) {
    Bitmap b(w, h);
    EXPECT_EQ(qv::Raw::byte_size(cg::getData(b.ctx)), 0);
    cg::setFillColor(b.ctx, kRed);
    cg::fillRect(b.ctx, {-10.0, -10.0, 100.0, 100.0});
    square(b.ctx, 0, 0, 50, 50);
    cg::fillPath(b.ctx);
    cg::selectFont(b.ctx, "Verdana", 16.0);
    cg::showText(b.ctx, "abc", 3);
  }
  for (auto [w, h] : {std::pair{-1, 16}, std::pair{16, -1}, std::pair{-1, -1}})
    expect_invalid([&] { cg::create(w, h); }, "CgContext.create size");
}

TEST(CgContextCreate, SidesBeyondTheRasteriserFailWithoutLeaking) {
  EXPECT_THROW(cg::create(40000, 1), qv::Failure);
  // 2^30 by 2^30 pixels of four bytes make 2^62 bytes. That still fits a signed 64-bit count, and
  // the failure expected here is Out_of_memory, not the Failure of the line above.
  EXPECT_THROW(cg::create(1 << 30, 1 << 30), qv::Out_of_memory);
}

TEST(CgContextFill, ColoursArePremultipliedRgbaInMemoryOrder) {
  struct Case {
    Color color;
    Rgba bytes;
  };
  // Components are multiplied by alpha: red at alpha 0.5 gives 127.5, stored as 128 in both red
  // and alpha. Values out of range are clamped, 2.0 to 1 and -1.0 to 0, and NaN counts as 0.
  for (Case k : {Case{kRed, {255, 0, 0, 255}}, Case{{0.0, 1.0, 0.0, 1.0}, {0, 255, 0, 255}},
                 Case{{0.0, 0.0, 1.0, 1.0}, {0, 0, 255, 255}}, Case{{1.0, 0.0, 0.0, 0.5}, {128, 0, 0, 128}},
                 Case{{2.0, -1.0, NAN, 1.0}, {255, 0, 0, 255}}}) {
    Bitmap b(64, 32);
    cg::setFillColor(b.ctx, k.color);
    cg::fillRect(b.ctx, {0.0, 0.0, 64.0, 32.0});
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 64; ++x) ASSERT_EQ(b.at(x, y), k.bytes) << x << "," << y;
  }
}

TEST(CgContextFill, HalfCoveredEdgePixelsAreBlendedSourceOver) {
  Bitmap b(8, 8);
  cg::setFillColor(b.ctx, {0.0, 0.0, 1.0, 1.0});
  cg::fillRect(b.ctx, {0.0, 0.0, 8.0, 8.0});
  cg::setFillColor(b.ctx, kRed);
  // The rectangle runs from x 2.5 to 5.5, so columns 3 and 4 are covered whole and columns 2 and 5
  // by half. Half red over opaque blue leaves about 128 red and 127 blue, with alpha still 255.
  cg::fillRect(b.ctx, {2.5, 0.0, 3.0, 8.0});
  EXPECT_EQ(b.at(1, 4), (Rgba{0, 0, 255, 255}));
  EXPECT_EQ(b.at(3, 4), (Rgba{255, 0, 0, 255}));
  Rgba edge = b.at(2, 4);
  EXPECT_NEAR(edge[0], 128, 2);
  EXPECT_NEAR(edge[2], 127, 2);
  EXPECT_EQ(edge[3], 255);
}

TEST(CgContextFill, NonZeroWindingAndThePathIsConsumedByFillOnly) {
  // Same direction twice: the overlap stays filled. Opposite direction inside: a hole.
  Bitmap same(40, 40), hole(40, 40);
  cg::setFillColor(same.ctx, kRed);
  square(same.ctx, 5, 5, 35, 35);
  square(same.ctx, 15, 15, 25, 25);
  cg::fillPath(same.ctx);
  EXPECT_EQ(same.at(20, 20)[3], 255);

  cg::setFillColor(hole.ctx, kRed);
  square(hole.ctx, 5, 5, 35, 35);
  square(hole.ctx, 15, 25, 25, 15);  // y runs the other way: the winding turns
  cg::fillPath(hole.ctx);
  EXPECT_EQ(hole.at(20, 20)[3], 0);
  EXPECT_EQ(hole.at(10, 10)[3], 255);

  // fillRect leaves the path for the fill after it; fillPath leaves nothing for the next.
  Bitmap b(40, 40);
  // This square waits in the path while fillRect paints elsewhere. Its y range of 0 to 10 is
  // memory rows 30 to 39, so the pixel read at row 35 lies inside it.
  square(b.ctx, 0, 0, 10, 10);
  cg::setFillColor(b.ctx, {0.0, 1.0, 0.0, 1.0});
  cg::fillRect(b.ctx, {30.0, 30.0, 10.0, 10.0});
  cg::fillPath(b.ctx);
  EXPECT_EQ(b.at(5, 35), (Rgba{0, 255, 0, 255}));
  // If the first fillPath had kept the path, this second one would turn the green pixel red.
  cg::setFillColor(b.ctx, kRed);
  cg::fillPath(b.ctx);
  EXPECT_EQ(b.at(5, 35), (Rgba{0, 255, 0, 255}));
}

TEST(CgContextStroke, LineWidthAndCapShapeTheStroke) {
  struct Case {
    int cap;
    double width;
    int first_painted_column;  // the line runs from x 10 to x 30 along y 20
    int last_painted_column;
  };
  // Cap 0 stops at the line's ends, columns 10 to 29. Caps 1 (round) and 2 (square) reach half the
  // width further, so width 6 adds 3 columns at each end: 7 to 32.
  for (Case k : {Case{0, 1.0, 10, 29}, Case{0, 6.0, 10, 29}, Case{2, 6.0, 7, 32}, Case{1, 6.0, 7, 32}}) {
    Bitmap b(40, 40);
    // The width 1.0 case leaves the line width unset and so checks the default.
    if (k.width != 1.0) cg::setLineWidth(b.ctx, k.width);
    cg::setLineCap(b.ctx, k.cap);
    cg::setStrokeColor(b.ctx, kRed);
    // On a row's middle for odd widths, on its edge for even ones: whole rows either way.
    const double y = int(k.width) % 2 ? 20.5 : 20.0;
    cg::moveToPoint(b.ctx, {10.0, y});
    cg::addLineToPoint(b.ctx, {30.0, y});
    cg::strokePath(b.ctx);
    // The memory row just above y 20. It lies next to the line's axis, where a round cap reaches
    // almost as far as a square one, so both cover column 7 by more than half.
    const int row = 40 - 1 - 20;
    int first = -1, last = -1;
    for (int x = 0; x < 40; ++x)
      if (b.at(x, row)[3] > 128) {
        if (first < 0) first = x;
        last = x;
      }
    EXPECT_EQ(first, k.first_painted_column) << "cap " << k.cap << " width " << k.width;
    EXPECT_EQ(last, k.last_painted_column) << "cap " << k.cap << " width " << k.width;
    // Half the width above and below the line, rounded out to whole rows.
    int rows = 0;
    for (int y = 0; y < 40; ++y) rows += b.at(20, y)[3] > 128;
    EXPECT_EQ(rows, int(k.width)) << "cap " << k.cap << " width " << k.width;
    // strokePath consumes the path, as fillPath does.
    EXPECT_TRUE(host::cg::CGContextIsPathEmpty(native(b.ctx)));
  }
}

TEST(CgContextGeometry, HugeAndNonFiniteCoordinatesAreClippedOrDropped) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  constexpr double big = 1e30, fmax = std::numeric_limits<float>::max();
  struct Case {
    const char* what;
    std::vector<Point> pts;  // a closed polygon; four points make a curve between them
    bool curve;
    int painted;  // of 64 x 64 pixels; -1: anything
  };
  // Huge but finite shapes are clipped to the bitmap: the band from y 10 to 20 paints 64 * 10
  // pixels. A subpath with an infinite or NaN point paints nothing.
  const std::vector<Case> cases = {
      {"triangle far beyond the corners", {{-big, -big}, {3 * big, -big}, {-big, 3 * big}}, false, 64 * 64},
      {"square of float max", {{-fmax, -fmax}, {fmax, -fmax}, {fmax, fmax}, {-fmax, fmax}}, false, 64 * 64},
      {"thin band to the far right", {{0, 10}, {big, 10}, {big, 20}, {0, 20}}, false, 64 * 10},
      {"curve through a huge control", {{0, 0}, {big, big}, {-big, big}, {0, 0}}, true, -1},
      {"infinite point", {{0, 0}, {inf, 0}, {0, 40}}, false, 0},
      {"not a number", {{0, 0}, {NAN, 5}, {40, 40}}, false, 0},
      {"beyond 26.6 but near", {{-4e7, 0}, {4e7, 0}, {0, 64}}, false, -1},
  };
  for (const Case& k : cases) {
    Bitmap b(64, 64);
    cg::setFillColor(b.ctx, kRed);
    cg::moveToPoint(b.ctx, k.pts[0]);
    if (k.curve) {
      cg::addCurveToPoint(b.ctx, k.pts[1], k.pts[2], k.pts[3]);
    } else {
      for (std::size_t i = 1; i < k.pts.size(); ++i) cg::addLineToPoint(b.ctx, k.pts[i]);
    }
    cg::closePath(b.ctx);
    // A sane square in the same path is painted whatever happens to the other subpath.
    square(b.ctx, 60, 60, 62, 62);
    cg::fillPath(b.ctx);
    if (k.painted >= 0) {
      // The 2 by 2 square adds 4 pixels, except where the shape already covers the whole bitmap.
      // It winds the same way as those covering shapes, so it can't cut a hole in them. The band
      // gives 640 + 4 = 644.
      int expected = k.painted + (k.painted == 64 * 64 ? 0 : 4);
      EXPECT_EQ(painted_pixels(b), expected) << k.what;
    }
    EXPECT_EQ(b.at(60, 64 - 1 - 60)[3], 255) << k.what;

    // The same geometry stroked, and through a CTM that makes it huge.
    cg::setStrokeColor(b.ctx, kRed);
    cg::moveToPoint(b.ctx, k.pts[0]);
    for (std::size_t i = 1; i < k.pts.size(); ++i) cg::addLineToPoint(b.ctx, k.pts[i]);
    cg::strokePath(b.ctx);
    cg::scaleCTM(b.ctx, 1e20, 1e20);
    square(b.ctx, -1, -1, 1, 1);
    cg::fillPath(b.ctx);
    cg::moveToPoint(b.ctx, {-1, 0});
    cg::addLineToPoint(b.ctx, {1, 0});
    cg::strokePath(b.ctx);
  }
}

TEST(CgContextGeometry, RectanglesBeyondAnyRangeAreClippedOrDropped) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  struct Case {
    Rect r;
    int painted;
  };
  // A negative size extends left and down from the origin: {20, 20, -10, -10} covers 10 to 20 both
  // ways, 100 pixels. Infinite and NaN rectangles are dropped.
  for (Case k :
       {Case{{-1e30, -1e30, 2e30, 2e30}, 64 * 64}, Case{{10.0, -1e30, 5.0, 2e30}, 5 * 64},
        Case{{0.0, 0.0, inf, 10.0}, 0}, Case{{NAN, 0.0, 10.0, 10.0}, 0}, Case{{20.0, 20.0, -10.0, -10.0}, 100}}) {
    Bitmap b(64, 64);
    cg::setFillColor(b.ctx, kRed);
    cg::fillRect(b.ctx, k.r);
    EXPECT_EQ(painted_pixels(b), k.painted) << k.r.x << " " << k.r.width;
  }
}

TEST(CgContextGeometry, StrokeAcrossAHugeSpanIsClippedNotLost) {
  Bitmap b(64, 64);
  cg::setStrokeColor(b.ctx, kRed);
  cg::setLineWidth(b.ctx, 4.0);
  cg::moveToPoint(b.ctx, {-1e30, 32.0});
  cg::addLineToPoint(b.ctx, {1e30, 32.0});
  cg::strokePath(b.ctx);
  for (int x = 0; x < 64; ++x) {
    // Width 4 around y 32 covers y 30 to 34. The row at y 32 is therefore solid in every column,
    // and the row at y 40 stays clear.
    EXPECT_EQ(b.at(x, 64 - 1 - 32)[3], 255) << x;
    EXPECT_EQ(b.at(x, 64 - 1 - 40)[3], 0) << x;
  }
}

TEST(CgContextGeometry, PathsLongerThanOneOutlineAreDrawnWhole) {
  // 40000 points is more than FreeType's outline counts hold.
  constexpr int n = 40000;
  Bitmap fill(64, 64), stroke(64, 64);
  for (Bitmap* b : {&fill, &stroke}) {
    cg::setFillColor(b->ctx, kRed);
    cg::setStrokeColor(b->ctx, kRed);
    for (int i = 0; i < n; ++i) {
      double a = 2 * M_PI * i / n;
      // A circle of radius 24 around (32, 32), starting at (56, 32) and going a quarter turn every
      // 10000 points.
      Point p{32 + 24 * std::cos(a), 32 + 24 * std::sin(a)};
      i == 0 ? cg::moveToPoint(b->ctx, p) : cg::addLineToPoint(b->ctx, p);
    }
    cg::closePath(b->ctx);
  }
  cg::fillPath(fill.ctx);
  cg::strokePath(stroke.ctx);
  const int r = 64 - 1 - 32;
  EXPECT_EQ(fill.at(32, r)[3], 255);
  // Column 50 is 18 from the centre and inside; columns 60 and 4 are 28 away and outside.
  EXPECT_EQ(fill.at(50, r)[3], 255);
  EXPECT_EQ(fill.at(60, r)[3], 0);
  EXPECT_EQ(fill.at(4, r)[3], 0);
  EXPECT_EQ(stroke.at(32, r)[3], 0);
  // The default one-wide line straddles the circle, so pixels beside it are only about half
  // covered, hence 100 and not 255. The three places are points 0, 20000 and 10000 of the path, so
  // a piece lost there would show.
  EXPECT_GT(stroke.at(56, r)[3], 100);
  EXPECT_GT(stroke.at(7, r)[3], 100);
  EXPECT_GT(stroke.at(32, 64 - 1 - 56)[3], 100);
}

// Shared starting state for text. Bitmaps that a test compares must all go through prepare,
// because showText takes its font, colour, mode and position from the context.
class CgContextText : public ::testing::Test {
protected:
  static void prepare(const cg::Ctx& c) {
    cg::selectFont(c, "Verdana", 16.0);
    cg::setFillColor(c, kRed);
    cg::setTextDrawingMode(c, 0);
    cg::setTextPosition(c, {4.0, 10.0});
  }
};

TEST_F(CgContextText, ShowTextDrawsOnlyTheCountedBytes) {
  Bitmap part(128, 32), whole(128, 32), prefix(128, 32);
  for (Bitmap* b : {&part, &whole, &prefix}) prepare(b->ctx);
  // A count of 3 must stop after "Quo", both in the pixels and in the final position.
  cg::showText(part.ctx, "Quorvelle", 3);
  cg::showText(prefix.ctx, "Quo", 3);
  cg::showText(whole.ctx, "Quorvelle", 9);
  EXPECT_TRUE(part.same_as(prefix));
  EXPECT_FALSE(part.same_as(whole));
  EXPECT_GT(painted_pixels(part), 0);
  EXPECT_EQ(cg::getTextPosition(part.ctx), cg::getTextPosition(prefix.ctx));
  EXPECT_GT(cg::getTextPosition(whole.ctx).x, cg::getTextPosition(part.ctx).x);
}

TEST_F(CgContextText, RepeatedGlyphsStrokeAsIfDrawnOneByOne) {
  // A glyph that occurs twice is stroked once and placed twice; the copies must land where the
  // glyph drawn on its own lands.
  Bitmap together(128, 32), apart(128, 32);
  for (Bitmap* b : {&together, &apart}) {
    prepare(b->ctx);
    cg::setStrokeColor(b->ctx, kRed);
    cg::setTextDrawingMode(b->ctx, 2);
  }
  cg::showText(together.ctx, "elle", 4);
  // Each call continues from the position the previous one left, so the four glyphs line up
  // without being placed by hand.
  for (const char* ch : {"e", "l", "l", "e"}) cg::showText(apart.ctx, ch, 1);
  EXPECT_TRUE(together.same_as(apart));
  EXPECT_EQ(cg::getTextPosition(together.ctx), cg::getTextPosition(apart.ctx));
}

TEST_F(CgContextText, CountsOutsideTheTextAreRefused) {
  Bitmap b(16, 16);
  prepare(b.ctx);
  // The text has 3 bytes, so 4 is the first count too many. The maximum value would overflow a
  // check that adds to the count before comparing.
  for (std::int64_t count : {std::int64_t(-1), std::int64_t(4), std::numeric_limits<std::int64_t>::max()})
    expect_invalid([&] { cg::showText(b.ctx, "abc", count); }, "CgContext.showText");
  // A refused call must not have moved the position.
  EXPECT_EQ(cg::getTextPosition(b.ctx), (Point{4.0, 10.0}));
}

TEST_F(CgContextText, InvisibleTextMovesThePositionAndPaintsNothing) {
  // A background that is not zero also reveals drawing that clears pixels, not just drawing that
  // adds colour.
  Bitmap b(128, 32, 0x5a), untouched(128, 32, 0x5a), seen(128, 32, 0x5a);
  prepare(b.ctx);
  prepare(seen.ctx);
  cg::setTextDrawingMode(b.ctx, 3);
  cg::showText(b.ctx, "Quorvelle", 9);
  cg::showText(seen.ctx, "Quorvelle", 9);
  EXPECT_TRUE(b.same_as(untouched));
  EXPECT_FALSE(seen.same_as(untouched));
  Point moved = cg::getTextPosition(b.ctx);
  EXPECT_GT(moved.x, 4.0 + 40.0);
  EXPECT_EQ(moved.y, 10.0);
  EXPECT_EQ(moved, cg::getTextPosition(seen.ctx));
  // The advance goes through the text matrix: mirrored in x, the position moves left.
  cg::setTextMatrix(b.ctx, {-1.0, 0.0, 0.0, 1.0, 100.0, 5.0});
  cg::showText(b.ctx, "Quorvelle", 9);
  EXPECT_FLOAT_EQ(float(cg::getTextPosition(b.ctx).x), float(100.0 - (moved.x - 4.0)));
}

TEST_F(CgContextText, MacRomanBytesDrawTheirCharacters) {
  struct Case {
    const char* byte;
    char32_t unicode;
  };
  for (Case k : {Case{"\x8A", U'\u00E4'}, Case{"\xA7", U'\u00DF'}, Case{"\xDB", U'\u20AC'}, Case{"A", U'A'}}) {
    Bitmap text(32, 32), glyph(32, 32), plain(32, 32);
    for (Bitmap* b : {&text, &glyph, &plain}) prepare(b->ctx);
    cg::showText(text.ctx, k.byte, 1);
    host::cg::CGGlyph id = host::cg::CGContextGetGlyphForCharacter(native(glyph.ctx), k.unicode);
    // Glyph 0 stands for a missing character. Without this check two missing-glyph boxes could
    // match and hide a wrong mapping.
    EXPECT_NE(id, 0) << "the font lacks U+" << std::hex << unsigned(k.unicode);
    host::cg::CGContextShowGlyphs(native(glyph.ctx), &id, 1);
    // Comparing with a plain "a" catches a byte whose accent got lost, such as 0x8A drawn without
    // its dots.
    cg::showText(plain.ctx, "a", 1);
    EXPECT_TRUE(text.same_as(glyph)) << k.byte;
    EXPECT_FALSE(text.same_as(plain)) << k.byte;
  }
  EXPECT_EQ(host::cg::macroman_to_unicode(0x8A), U'\u00E4');
  EXPECT_EQ(host::cg::macroman_to_unicode(0xFF), U'\u02C7');
  EXPECT_EQ(host::cg::macroman_to_unicode(0x41), U'A');
}

TEST_F(CgContextText, TextFollowsTheFlipUpright) {
  // In the flipped context a capital's body lies above its baseline, at smaller rows.
  Bitmap b(64, 256);
  // flip shifts by 256, which is why this bitmap is 256 rows high.
  qvtest::flip(b.ctx);
  prepare(b.ctx);
  cg::setTextPosition(b.ctx, {4.0, 40.0});
  cg::showText(b.ctx, "T", 1);
  int top = -1, bottom = -1;
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 64; ++x)
      if (b.at(x, y)[3]) {
        if (top < 0) top = y;
        bottom = y;
      }
  // Baseline 40 is the upper edge of row 40, so the letter's last row is 39. A capital at size 16
  // is about 12 rows high, which puts its top near row 28.
  EXPECT_EQ(bottom, 39);
  EXPECT_NEAR(top, 40 - 12, 1);
  // The crossbar is at the top.
  int bar = 0, stem = 0;
  // Compares one row inside each end, away from the faint edge rows. An upright T has more solid
  // pixels in its bar than in its stem; upside down it would be the reverse.
  for (int x = 0; x < 64; ++x) {
    bar += b.at(x, top + 1)[3] > 128;
    stem += b.at(x, bottom - 1)[3] > 128;
  }
  EXPECT_GT(bar, stem);
}

// Run by NoFont.SaysSoAndDrawsNothing in a process that sees no font at all.
TEST(NoFontChild, DrawsNothing) {
  // In a normal run fonts are available and the checks below would fail, so only the parent test's
  // environment variable lets this one proceed.
  if (!std::getenv("QV_NO_FONT_CHILD")) GTEST_SKIP() << "runs only inside NoFont.SaysSoAndDrawsNothing";
  Bitmap b(64, 32, 0x11), untouched(64, 32, 0x11);
  cg::selectFont(b.ctx, "Verdana", 16.0);
  cg::setTextDrawingMode(b.ctx, 2);
  cg::setTextPosition(b.ctx, {4.0, 10.0});
  cg::showText(b.ctx, "Quorvelle", 9);
  EXPECT_TRUE(b.same_as(untouched));
  // Without a font there are no advances either, so the position stays where it was set.
  EXPECT_EQ(cg::getTextPosition(b.ctx), (Point{4.0, 10.0}));
}

TEST(NoFont, SaysSoAndDrawsNothing) {
  std::string dir = qvtest::make_temp_dir("qvfont");
  std::string conf = dir + "/fonts.conf";
  // The configuration names a cache directory but no font directory, so fontconfig finds no fonts
  // at all.
  std::ofstream(conf) << "<?xml version=\"1.0\"?>\n<fontconfig><cachedir>" << dir << "</cachedir></fontconfig>\n";
  // Runs this same test binary again in a new process, because fontconfig settings already loaded
  // here would not change. The filter repeats the child test's name, so the two must be renamed
  // together.
  auto r = qvtest::run_command({"/proc/self/exe", "--gtest_filter=NoFontChild.DrawsNothing"},
                               {{"QV_NO_FONT_CHILD", "1"}, {"FONTCONFIG_FILE", conf}, {"FONTCONFIG_PATH", dir}});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("CGContextSelectFont: no font found for Verdana\n"), std::string::npos) << r.out;
  // A skipped test also exits with 0, so the exit code alone would not prove that the child ran
  // its checks.
  EXPECT_EQ(r.out.find("SKIPPED"), std::string::npos) << r.out;
}

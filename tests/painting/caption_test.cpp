/*
 * Checks the caption painted on the tile that starts at x 256: where its emblem goes, how its text
 * is measured and centred, and which pixels come out. The tests that draw first flip the context,
 * so that y grows downward from the first memory row. Measuring text leaves drawing mode 3 and a
 * moved text position behind in the context, so the order of calls matters. The last test paints
 * the same tile from literal numbers and compares the two bitmaps.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "paint_fixture.hpp"

using qv::Point;
using qvtest::Bitmap;

namespace {

// The font is selected here because text_width and caption_origin take no font argument and
// measure with the one the context holds.
struct Flipped {
  Bitmap b{512, 256};
  Flipped() {
    qvtest::flip(b.ctx);
    qv::CgContext::selectFont(b.ctx, qv::kCaptionFont, qv::kCaptionFontSize);
  }
};

}  // namespace

TEST(Caption, EmblemRectangleOnTheCaptionTile) {
  // Only x follows the tile: 256 + 37 = 293. The 37 is also (189 - 115) / 2, which centres the
  // 115-wide emblem on the 189-wide face.
  EXPECT_EQ(qv::caption_emblem_rect(256.0), (qv::Rect{293.0, 37.0, 115.0, 70.0}));
  EXPECT_EQ(qv::caption_emblem_rect(0.0), (qv::Rect{37.0, 37.0, 115.0, 70.0}));
}

TEST(Caption, TextWidthMeasuresFromTheStartAndLeavesTheContextInvisible) {
  Flipped f;
  const auto& c = f.b.ctx;
  EXPECT_EQ(qv::text_width(c, ""), 0.0);
  const double w = qv::text_width(c, "Quorvelle");
  EXPECT_GT(w, 60.0);
  EXPECT_LT(w, 100.0);
  // Measuring starts at (0, 0), so the x where the position ends is the width itself. The second
  // call gives the same w although the position no longer was at the start.
  EXPECT_EQ(qv::CgContext::getTextPosition(c), (Point{w, 0.0}));
  EXPECT_EQ(qv::text_width(c, "Quorvelle"), w);
  // Mode 3 stays: showing text now paints nothing.
  qv::CgContext::setTextPosition(c, {300.0, 100.0});
  std::vector<std::uint8_t> before(f.b.bytes(), f.b.bytes() + f.b.size());
  qv::CgContext::showText(c, "Quorvelle", 9);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), f.b.bytes()));
}

TEST(Caption, OriginIsCentredOnTheFaceAndOnAWholePixel) {
  Flipped f;
  for (double x0 : {0.0, 256.0}) {
    // An empty text has width 0, so its origin is floor(189 / 2) = floor(94.5) = 94 from the
    // tile's left edge.
    EXPECT_EQ(qv::caption_origin(f.b.ctx, x0, ""), (Point{x0 + 94.0, 28.0}));
    for (std::string text :
         {std::string("Quorvelle"), std::string("i"), std::string("W\x8A"), std::string(qv::caption_text)}) {
      Point o = qv::caption_origin(f.b.ctx, x0, text);
      const double w = qv::text_width(f.b.ctx, text);
      EXPECT_EQ(o.x - x0, std::floor(o.x - x0)) << text;
      // Rounding the origin down shifts the text left by less than one pixel, hence the tolerance
      // of 1.0 around the face's middle at 94.5.
      EXPECT_LE(std::fabs(o.x + w / 2.0 - (x0 + 94.5)), 1.0) << text;
      EXPECT_EQ(o.y, 28.0);
    }
    // Wider than the face: it starts left of the tile, unclipped.
    EXPECT_LT(qv::caption_origin(f.b.ctx, x0, "Quorvelle Quorvelle Quorvelle").x, x0);
  }
}

TEST(Caption, PaintsEmblemAndTextInTheCaptionColour) {
  Bitmap b(512, 256);
  qvtest::flip(b.ctx);
  qv::draw_triangle(b.ctx, 256.0);
  qv::draw_caption(b.ctx, 256.0);
  const qvtest::Rgba ink = qvtest::bytes_of(qv::caption_color);
  // The emblem's stem runs down the middle of its rectangle, 37 to 107.
  EXPECT_EQ(b.at(350, 72), ink);
  // Counts only pixels of exactly the ink colour, in the 16 rows above baseline 28 and the row at
  // it; anti-aliased edges don't count.
  int text_ink = 0;
  for (int y = 12; y <= 28; ++y)
    for (int x = 256; x < 512; ++x) text_ink += b.at(x, y) == ink;
  EXPECT_GT(text_ink, 50);
  // The text ends where the next glyph would go: the position has advanced past the origin.
  const Point end = qv::CgContext::getTextPosition(b.ctx);
  EXPECT_GT(end.x, 256.0 + 94.0);
}

TEST(Caption, TheTextIsVerdanaSixteenFilledAndStrokedInTheCaptionColour) {
  Bitmap got(512, 256), want(512, 256);
  // Both bitmaps get the same tile first, so a differing pixel can only come from the caption.
  for (const Bitmap* b : {&got, &want}) {
    qvtest::flip(b->ctx);
    qv::draw_triangle(b->ctx, 256.0);
  }
  qv::draw_caption(got.ctx, 256.0);

  // The same caption from the literal values: the emblem fitted into (293, 37, 115, 70), then the
  // text in Verdana 16, centred on the 189-wide face at baseline 28, filled and stroked (mode 2).
  const auto& c = want.ctx;
  const qv::Color ink{0.882, 0.824, 0.796, 1.0};
  for (const auto& e : qv::Bzpdata::bzp_scale(qv::Bzpdata::psi_path, {293.0, 37.0, 115.0, 70.0})) qv::drawit(c, e);
  qv::CgContext::setFillColor(c, ink);
  qv::CgContext::fillPath(c);
  qv::CgContext::selectFont(c, "Verdana", 16.0);
  const auto n = std::int64_t(qv::caption_text.size());
  qv::CgContext::setTextPosition(c, {0.0, 0.0});
  // Mode 3 moves the position without painting, so this pass only measures the text.
  qv::CgContext::setTextDrawingMode(c, 3);
  qv::CgContext::showText(c, qv::caption_text, n);
  const double w = qv::CgContext::getTextPosition(c).x;
  qv::CgContext::setTextPosition(c, {256.0 + std::floor((189.0 - w) / 2.0), 28.0});
  qv::CgContext::setTextDrawingMode(c, 2);
  qv::CgContext::setFillColor(c, ink);
  qv::CgContext::setStrokeColor(c, ink);
  qv::CgContext::showText(c, qv::caption_text, n);

  // Row 37 is the emblem's top edge, so differences above it belong to the text and those from it
  // down to the emblem.
  int band = 0, rest = 0, inked = 0;
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 512; ++x) {
      const bool differs = got.at(x, y) != want.at(x, y);
      (y < 37 ? band : rest) += differs;
      // Counted in the reference, so that two bitmaps without any text can't pass as equal.
      inked += y < 37 && want.at(x, y) == qvtest::bytes_of(ink);
    }
  EXPECT_GT(inked, 50) << "the reference has text in the band";
  EXPECT_EQ(band, 0) << "pixels of the text band differ";
  EXPECT_EQ(rest, 0) << "pixels below the text band differ";
}

/*
 * Paints the caption tile in two passes, the emblem outline filled first and the line of text
 * after it. The emblem is fitted into a rectangle derived from the face measures, while the text
 * is placed by measuring it in the context itself. Measuring changes the context's text position
 * and drawing mode, so draw_caption selects the font before it and sets the mode after it.
 */
#include "painting/caption.hpp"

#include <cmath>

#include "painting/Bzpdata.hpp"
#include "painting/emblem.hpp"
#include "painting/tiles.hpp"

namespace qv {

// Every byte of the setting, a NUL among them included.
const std::string_view caption_text{QV_CAPTION_TEXT, sizeof(QV_CAPTION_TEXT) - 1};

namespace {
constexpr double kEmblemInset = 17.0;
constexpr double kBaselineOffset = 8.0;
}  // namespace

double text_width(const CgContext::Ctx& c, std::string_view text) {
  // Starting at x = 0 makes the final x the width itself. Mode 3 is the invisible one: the
  // position advances but no pixel changes.
  CgContext::setTextPosition(c, {0.0, 0.0});
  CgContext::setTextDrawingMode(c, 3);
  CgContext::showText(c, text, std::int64_t(text.size()));
  return CgContext::getTextPosition(c).x;
}

Rect caption_emblem_rect(double x0) {
  // The inset is 20 + 17 = 37; the width is 189 - 40 - 34 = 115 and the height 164 - 60 - 34 = 70.
  return {x0 + face_margin + kEmblemInset, face_margin + kEmblemInset,
          face_side - 2.0 * face_margin - 2.0 * kEmblemInset, face_height - 3.0 * face_margin - 2.0 * kEmblemInset};
}

Point caption_origin(const CgContext::Ctx& c, double x0, std::string_view text) {
  const double w = text_width(c, text);
  // A width of 100 gives floor(44.5) = 44 from x0, with the baseline at 8 + 20 = 28. Text wider
  // than 189 starts left of x0.
  return {x0 + std::floor((face_side - w) / 2.0), kBaselineOffset + face_margin};
}

void draw_caption(const CgContext::Ctx& c, double x0) {
  for (const Bzpdata::Element& e : Bzpdata::bzp_scale(Bzpdata::psi_path, caption_emblem_rect(x0))) drawit(c, e);
  CgContext::setFillColor(c, caption_color);
  CgContext::fillPath(c);

  CgContext::selectFont(c, kCaptionFont, kCaptionFontSize);
  CgContext::setTextPosition(c, caption_origin(c, x0, caption_text));
  // Mode 2 fills and strokes the glyphs, hence both colours below. It must follow caption_origin,
  // which leaves the invisible mode set.
  CgContext::setTextDrawingMode(c, 2);
  CgContext::setFillColor(c, caption_color);
  CgContext::setStrokeColor(c, caption_color);
  CgContext::showText(c, caption_text, std::int64_t(caption_text.size()));
}

}  // namespace qv

// The caption face: a small emblem and a centred line of text over tile 1.
#pragma once

#include <string_view>

#include "painting/CgContext.hpp"

namespace qv {

// Mac Roman bytes, set when the system is built.
extern const std::string_view caption_text;
inline constexpr Color caption_color{0.882, 0.824, 0.796, 1.0};
inline constexpr std::string_view kCaptionFont = "Verdana";
inline constexpr double kCaptionFontSize = 16.0;

// Where the emblem is fitted on the tile whose left edge is at x0: (x0 + 37, 37, 115, 70).
Rect caption_emblem_rect(double x0);
// The text's baseline origin on that tile: centred on the face width, on a whole pixel.
Point caption_origin(const CgContext::Ctx& c, double x0, std::string_view text);
// The advance width of text in the context's font. Leaves text mode 3 and the position at (w, 0).
double text_width(const CgContext::Ctx& c, std::string_view text);
// Paints the caption onto the tile whose left edge is at x0, in the flipped context 0.
void draw_caption(const CgContext::Ctx& c, double x0);

}  // namespace qv

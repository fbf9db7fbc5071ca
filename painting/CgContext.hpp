// The bitmap drawing context: RGBA pixel memory paired with the native context that paints it.
#pragma once

#include <cstdint>
#include <string_view>

#include "graphics/Raw.hpp"
#include "graphics/values.hpp"

namespace qv::CgContext {

struct Ctx {
  Raw::Buffer data;           // width x height x 4 bytes, static
  std::uintptr_t native = 0;  // the native bitmap context
};

// (a, b, c, d, tx, ty): x' = a x + c y + tx, y' = b x + d y + ty.
struct TextMatrix {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
};

// Pixels R, G, B, A, premultiplied, rows width x 4 bytes apart, top row first. The memory is not
// cleared. Negative sides fail with "CgContext.create size"; a zero side paints nothing.
Ctx create(int width, int height);
Raw::Buffer getData(const Ctx& c);
// Frees the native context and the pixel memory. The system's own contexts live as long as the
// process; tests and tools that make many call this.
void release(Ctx& c);

void setLineCap(const Ctx& c, int cap);
void setLineWidth(const Ctx& c, double width);
void addCurveToPoint(const Ctx& c, Point c1, Point c2, Point end);
void addLineToPoint(const Ctx& c, Point p);
void beginPath(const Ctx& c);
void closePath(const Ctx& c);
void moveToPoint(const Ctx& c, Point p);
void fillPath(const Ctx& c);
void fillRect(const Ctx& c, Rect r);
void strokePath(const Ctx& c);
void setFillColor(const Ctx& c, Color color);
void setStrokeColor(const Ctx& c, Color color);
void scaleCTM(const Ctx& c, double sx, double sy);
void translateCTM(const Ctx& c, double tx, double ty);
Point getTextPosition(const Ctx& c);
void selectFont(const Ctx& c, std::string_view name, double size);
void setTextDrawingMode(const Ctx& c, int mode);
void setTextMatrix(const Ctx& c, TextMatrix m);
void setTextPosition(const Ctx& c, Point p);
// Draws the first count bytes of text; a count below 0 or beyond the text fails with
// "CgContext.showText".
void showText(const Ctx& c, std::string_view text, std::int64_t count);

}  // namespace qv::CgContext

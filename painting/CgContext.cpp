/*
 * Pairs a block of pixel memory with a native bitmap context and forwards drawing calls to it.
 * create allocates the memory first and hands it to CGContext_create, so the context paints
 * straight into it, and release ends both together. The drawing functions pass their arguments on
 * unchanged; path, colours, font and text position are state of the native context, so the order
 * of calls matters.
 */
#include "painting/CgContext.hpp"

#include <limits>

#include "graphics/errors.hpp"
#include "painting/CgContext_native.hpp"

namespace qv::CgContext {

Ctx create(int width, int height) {
  // Tested before multiplying, since two negative sides would give a positive byte count.
  if (width < 0 || height < 0) throw Invalid_argument("CgContext.create size");
  // Computed wide: two large sides would overflow the byte count.
  __int128 bytes = __int128(width) * height * 4;
  // 512 x 256 needs 524288 bytes, but two sides of 2147483647 need about 1.8e19, past the 9.2e18
  // an int64 holds.
  if (bytes > std::numeric_limits<std::int64_t>::max()) throw Out_of_memory();
  Raw::Buffer data = Raw::alloc_static(Raw::Kind::ubyte, std::int64_t(bytes));
  std::uintptr_t native = CGContext_create(data, width, height);
  if (native == 0) {
    // Sides beyond what the rasteriser addresses: nothing could ever be painted there.
    Raw::free_static(data);
    throw Failure("CgContext.create: no bitmap context");
  }
  return Ctx{std::move(data), native};
}

Raw::Buffer getData(const Ctx& c) { return c.data; }

void release(Ctx& c) {
  // The context goes first because it still refers to the pixel memory freed below.
  CGContext_release(c.native);
  c.native = 0;
  Raw::free_static(c.data);
}

void setLineCap(const Ctx& c, int cap) { CGContext_setLineCap(c, cap); }
void setLineWidth(const Ctx& c, double width) { CGContext_setLineWidth(c, width); }
void addCurveToPoint(const Ctx& c, Point c1, Point c2, Point end) { CGContext_addCurveToPoint(c, c1, c2, end); }
void addLineToPoint(const Ctx& c, Point p) { CGContext_addLineToPoint(c, p); }
void beginPath(const Ctx& c) { CGContext_beginPath(c); }
void closePath(const Ctx& c) { CGContext_closePath(c); }
void moveToPoint(const Ctx& c, Point p) { CGContext_moveToPoint(c, p); }
void fillPath(const Ctx& c) { CGContext_fillPath(c); }
void fillRect(const Ctx& c, Rect r) { CGContext_fillRect(c, r); }
void strokePath(const Ctx& c) { CGContext_strokePath(c); }
void setFillColor(const Ctx& c, Color color) { CGContext_setFillColor(c, color); }
void setStrokeColor(const Ctx& c, Color color) { CGContext_setStrokeColor(c, color); }
void scaleCTM(const Ctx& c, double sx, double sy) { CGContext_scaleCTM(c, sx, sy); }
void translateCTM(const Ctx& c, double tx, double ty) { CGContext_translateCTM(c, tx, ty); }
Point getTextPosition(const Ctx& c) { return CGContext_getTextPosition(c); }
void selectFont(const Ctx& c, std::string_view name, double size) { CGContext_selectFont(c, name, size); }
void setTextDrawingMode(const Ctx& c, int mode) { CGContext_setTextDrawingMode(c, mode); }
void setTextMatrix(const Ctx& c, TextMatrix m) { CGContext_setTextMatrix(c, m); }
void setTextPosition(const Ctx& c, Point p) { CGContext_setTextPosition(c, p); }
void showText(const Ctx& c, std::string_view text, std::int64_t count) { CGContext_showText(c, text, count); }

}  // namespace qv::CgContext

// The one file of painting/ that talks to the platform's drawing library.
#include "painting/CgContext_native.hpp"

#include <string>

#include "graphics/errors.hpp"
#include "host/cg/cg.hpp"
#include "platform/conversions.hpp"

namespace qv::CgContext {

namespace cg = host::cg;

namespace {

// The handle travels as an integer so that CgContext.hpp needs no platform type; this turns it
// back for each call.
cg::CGContextRef ctx(const Ctx& c) { return reinterpret_cast<cg::CGContextRef>(c.native); }

// Narrows a colour to the four floats the library reads: three for the RGB space and alpha last,
// the order CGContext_create prepares the context for.
void components(const Color& k, cg::CGFloat out[4]) {
  out[0] = float(k.r);
  out[1] = float(k.g);
  out[2] = float(k.b);
  out[3] = float(k.a);
}

}  // namespace

std::uintptr_t CGContext_create(const Raw::Buffer& data, int width, int height) {
  cg::CGColorSpaceRef space = cg::CGColorSpaceCreateDeviceRGB();
  // 8 bits per component and rows of width x 4 bytes without padding match the width x height x 4
  // bytes create allocated. The width is widened before the multiplication, so the row length is
  // not computed in int. The context borrows the memory, which must outlive it.
  cg::CGContextRef c = cg::CGBitmapContextCreate(data.data(), std::size_t(width), std::size_t(height), 8,
                                                 std::size_t(width) * 4, space, cg::kCGImageAlphaPremultipliedLast);
  if (c) {
    // Four components per colour, read as red, green, blue, alpha.
    cg::CGContextSetFillColorSpace(c, space);
    cg::CGContextSetStrokeColorSpace(c, space);
  }
  // The context retains the colour space it uses, so the reference made above is dropped whether
  // or not the context was created.
  cg::CGColorSpaceRelease(space);
  // A null context becomes 0, the value create tests for.
  return reinterpret_cast<std::uintptr_t>(c);
}

void CGContext_release(std::uintptr_t native) { cg::CGContextRelease(reinterpret_cast<cg::CGContextRef>(native)); }

void CGContext_setLineCap(const Ctx& c, int cap) { cg::CGContextSetLineCap(ctx(c), cap); }

void CGContext_setLineWidth(const Ctx& c, double width) { cg::CGContextSetLineWidth(ctx(c), float(width)); }

// The end point comes last; the curve's start is not passed, being the path's current point, so a
// move or line has to come before it.
void CGContext_addCurveToPoint(const Ctx& c, Point c1, Point c2, Point end) {
  cg::Point a = Point_val(c1), b = Point_val(c2), e = Point_val(end);
  cg::CGContextAddCurveToPoint(ctx(c), a.x, a.y, b.x, b.y, e.x, e.y);
}

void CGContext_addLineToPoint(const Ctx& c, Point p) {
  cg::Point q = Point_val(p);
  cg::CGContextAddLineToPoint(ctx(c), q.x, q.y);
}

void CGContext_beginPath(const Ctx& c) { cg::CGContextBeginPath(ctx(c)); }

void CGContext_closePath(const Ctx& c) { cg::CGContextClosePath(ctx(c)); }

void CGContext_moveToPoint(const Ctx& c, Point p) {
  cg::Point q = Point_val(p);
  cg::CGContextMoveToPoint(ctx(c), q.x, q.y);
}

void CGContext_fillPath(const Ctx& c) { cg::CGContextFillPath(ctx(c)); }

void CGContext_fillRect(const Ctx& c, Rect r) { cg::CGContextFillRect(ctx(c), Rect_val(r)); }

void CGContext_strokePath(const Ctx& c) { cg::CGContextStrokePath(ctx(c)); }

void CGContext_setFillColor(const Ctx& c, Color color) {
  cg::CGFloat k[4];
  components(color, k);
  // The bare component array carries no colour space; it is read in the one set at creation, which
  // is why that step must come first.
  cg::CGContextSetFillColor(ctx(c), k);
}

void CGContext_setStrokeColor(const Ctx& c, Color color) {
  cg::CGFloat k[4];
  components(color, k);
  cg::CGContextSetStrokeColor(ctx(c), k);
}

void CGContext_scaleCTM(const Ctx& c, double sx, double sy) { cg::CGContextScaleCTM(ctx(c), float(sx), float(sy)); }

void CGContext_translateCTM(const Ctx& c, double tx, double ty) {
  cg::CGContextTranslateCTM(ctx(c), float(tx), float(ty));
}

// Showing text moves this position along by the text's advance, which is what text_width relies on
// to measure.
Point CGContext_getTextPosition(const Ctx& c) { return Val_point(cg::CGContextGetTextPosition(ctx(c))); }

void CGContext_selectFont(const Ctx& c, std::string_view name, double size) {
  std::string zname(name);  // the platform takes a terminated name
  // The encoding chosen here decides how showText reads its bytes: as Mac Roman, one byte per
  // glyph, not as UTF-8.
  cg::CGContextSelectFont(ctx(c), zname.c_str(), float(size), cg::kCGEncodingMacRoman);
}

void CGContext_setTextDrawingMode(const Ctx& c, int mode) { cg::CGContextSetTextDrawingMode(ctx(c), mode); }

void CGContext_setTextMatrix(const Ctx& c, TextMatrix m) {
  // The fields go in the order a, b, c, d, tx, ty, so {1, 0, 0, -1, 0, 0} turns glyphs over
  // vertically.
  cg::CGContextSetTextMatrix(ctx(c), {float(m.a), float(m.b), float(m.c), float(m.d), float(m.tx), float(m.ty)});
}

void CGContext_setTextPosition(const Ctx& c, Point p) {
  cg::Point q = Point_val(p);
  cg::CGContextSetTextPosition(ctx(c), q.x, q.y);
}

void CGContext_showText(const Ctx& c, std::string_view text, std::int64_t count) {
  // The count is the caller's; one beyond the text would read past it.
  if (count < 0 || std::uint64_t(count) > text.size()) throw Invalid_argument("CgContext.showText");
  cg::CGContextShowText(ctx(c), text.data(), std::size_t(count));
}

}  // namespace qv::CgContext

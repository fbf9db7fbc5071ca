// Bitmap contexts: creation over caller memory, colours, the CTM and the current path.
#include <algorithm>
#include <cmath>

#include "host/cg/internal.hpp"

namespace host::cg {

// Implements the C-style context calls over a caller's pixel buffer. Each path point goes through
// the CTM as it is added, so later CTM changes leave it where it is, and painting hands the
// finished device-space path to the rasteriser, then empties it. Colours become premultiplied
// bytes when set, read according to the colour space in force at that moment, so the space has to
// be set before the colour.
struct ColorSpace {
  int retains = 1;
};

namespace {

detail::Vec device(const Context* c, CGFloat x, CGFloat y) { return c->ctm.apply({x, y}); }

// Components are clamped to 0..1 (a value that is not a number counts as 0), then premultiplied.
detail::Paint paint_of(detail::Space space, const CGFloat* k) {
  auto unit = [](CGFloat v) { return std::isnan(v) ? 0.0 : std::clamp(double(v), 0.0, 1.0); };
  double r, g, b, a;
  // The caller's array must hold four components in rgb, but only two, grey and alpha, otherwise.
  if (space == detail::Space::rgb) {
    r = unit(k[0]), g = unit(k[1]), b = unit(k[2]), a = unit(k[3]);
  } else {
    r = g = b = unit(k[0]), a = unit(k[1]);
  }
  // Rounds to nearest: red 1 at alpha 0.5 gives 127.5, stored as 128 in both red and alpha, so a
  // colour byte does not exceed its alpha.
  auto byte = [](double v) { return std::uint8_t(std::lround(v * 255.0)); };
  return {byte(r * a), byte(g * a), byte(b * a), byte(a)};
}

void set_space(detail::ColorState& s, CGColorSpaceRef space) {
  if (!space) return;
  // A new colour space starts from its initial colour, opaque black.
  s.space = detail::Space::rgb;
  s.paint = {};
}

}  // namespace

CGColorSpaceRef CGColorSpaceCreateDeviceRGB() { return new ColorSpace; }

void CGColorSpaceRelease(CGColorSpaceRef space) {
  // Contexts keep no pointer to the space, so it may be released right after the call that took
  // it.
  if (space && --space->retains == 0) delete space;
}

CGContextRef CGBitmapContextCreate(void* data, std::size_t width, std::size_t height, std::size_t bitsPerComponent,
                                   std::size_t bytesPerRow, CGColorSpaceRef space, std::uint32_t bitmapInfo) {
  if (!space || bitsPerComponent != 8 || bitmapInfo != kCGImageAlphaPremultipliedLast) return nullptr;
  if (width > kMaxBitmapSide || height > kMaxBitmapSide) return nullptr;
  bool empty = width == 0 || height == 0;
  // Rows may be padded but not short: width 100 needs at least 400 bytes. An empty bitmap may come
  // with null data.
  if (!empty && (!data || bytesPerRow < width * 4)) return nullptr;
  auto* c = new Context;
  c->data = static_cast<std::uint8_t*>(data);
  // If either side is zero both become zero, which the fill and stroke routines test before
  // touching data.
  c->width = empty ? 0 : int(width);
  c->height = empty ? 0 : int(height);
  c->stride = bytesPerRow;
  return c;
}

// Frees the context only; the pixel memory stays the caller's.
void CGContextRelease(CGContextRef c) { delete c; }
void* CGBitmapContextGetData(CGContextRef c) { return c ? c->data : nullptr; }
std::size_t CGBitmapContextGetWidth(CGContextRef c) { return c ? std::size_t(c->width) : 0; }
std::size_t CGBitmapContextGetHeight(CGContextRef c) { return c ? std::size_t(c->height) : 0; }
std::size_t CGBitmapContextGetBytesPerRow(CGContextRef c) { return c ? c->stride : 0; }

void CGContextSetFillColorSpace(CGContextRef c, CGColorSpaceRef space) {
  if (c) set_space(c->fill, space);
}
void CGContextSetStrokeColorSpace(CGContextRef c, CGColorSpaceRef space) {
  if (c) set_space(c->stroke, space);
}
void CGContextSetFillColor(CGContextRef c, const CGFloat* k) {
  if (c && k) c->fill.paint = paint_of(c->fill.space, k);
}
void CGContextSetStrokeColor(CGContextRef c, const CGFloat* k) {
  if (c && k) c->stroke.paint = paint_of(c->stroke.space, k);
}

void CGContextScaleCTM(CGContextRef c, CGFloat sx, CGFloat sy) {
  // The new transform acts before the existing one: after a translate by (10, 0), scaling by 2
  // sends (1, 1) to (2, 2), then to (12, 2).
  if (c) c->ctm = detail::Affine{sx, 0, 0, sy, 0, 0}.then(c->ctm);
}
void CGContextTranslateCTM(CGContextRef c, CGFloat tx, CGFloat ty) {
  if (c) c->ctm = detail::Affine{1, 0, 0, 1, tx, ty}.then(c->ctm);
}
void CGContextConcatCTM(CGContextRef c, AffineTransform t) {
  if (c) c->ctm = detail::Affine{t.a, t.b, t.c, t.d, t.tx, t.ty}.then(c->ctm);
}
AffineTransform CGContextGetCTM(CGContextRef c) {
  if (!c) return {};
  const auto& m = c->ctm;
  return {CGFloat(m.a), CGFloat(m.b), CGFloat(m.c), CGFloat(m.d), CGFloat(m.tx), CGFloat(m.ty)};
}

void CGContextBeginPath(CGContextRef c) {
  if (c) c->path.clear();
}
void CGContextMoveToPoint(CGContextRef c, CGFloat x, CGFloat y) {
  if (c) c->path.move(device(c, x, y));
}
void CGContextAddLineToPoint(CGContextRef c, CGFloat x, CGFloat y) {
  if (c) c->path.line(device(c, x, y));
}
void CGContextAddCurveToPoint(CGContextRef c, CGFloat cp1x, CGFloat cp1y, CGFloat cp2x, CGFloat cp2y, CGFloat x,
                              CGFloat y) {
  if (c) c->path.cubic(device(c, cp1x, cp1y), device(c, cp2x, cp2y), device(c, x, y));
}
void CGContextClosePath(CGContextRef c) {
  if (c) c->path.close();
}
bool CGContextIsPathEmpty(CGContextRef c) { return !c || c->path.empty(); }

void CGContextFillPath(CGContextRef c) {
  if (!c) return;
  detail::fill_path(*c, c->path, c->fill.paint);
  // Clearing also drops the current point, so lines and curves are ignored until the next move.
  c->path.clear();
}

void CGContextFillRect(CGContextRef c, Rect r) {
  // Origin and size go over in user space because fill_rect applies the CTM itself; the current
  // path is untouched.
  if (c) detail::fill_rect(*c, {r.origin.x, r.origin.y}, {r.size.width, r.size.height}, c->fill.paint);
}

void CGContextStrokePath(CGContextRef c) {
  if (!c) return;
  // The line width is scaled by the CTM in force now, not the one the points were added under.
  detail::stroke_path(*c, c->path, c->stroke.paint);
  c->path.clear();
}

void CGContextSetLineWidth(CGContextRef c, CGFloat width) {
  // A width that is not a number is refused; the previous one stays.
  if (c && !std::isnan(width)) c->line_width = width;
}

void CGContextSetLineCap(CGContextRef c, int cap) {
  if (c && cap >= kCGLineCapButt && cap <= kCGLineCapSquare) c->cap = cap;
}

}  // namespace host::cg

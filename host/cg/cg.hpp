// The bitmap drawing stand-in: RGBA bitmap contexts over caller memory, paths, fills, strokes and
// text, rasterised by FreeType. Pixels are R, G, B, A bytes, premultiplied; device y grows upward and
// the top row comes first in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/cg/geometry.hpp"

namespace host::cg {

struct Context;
struct ColorSpace;
using CGContextRef = Context*;
using CGColorSpaceRef = ColorSpace*;
using CGGlyph = std::uint16_t;

// The only bitmap layout offered: 8-bit R, G, B, A with colour premultiplied by alpha.
constexpr std::uint32_t kCGImageAlphaPremultipliedLast = 1;
constexpr int kCGEncodingFontSpecific = 0;
constexpr int kCGEncodingMacRoman = 1;

enum : int { kCGLineCapButt = 0, kCGLineCapRound = 1, kCGLineCapSquare = 2 };
enum : int {
  kCGTextFill = 0,
  kCGTextStroke = 1,
  kCGTextFillStroke = 2,
  kCGTextInvisible = 3,
  kCGTextFillClip = 4,
  kCGTextStrokeClip = 5,
  kCGTextFillStrokeClip = 6,
  kCGTextClip = 7,
};

// The largest width or height a bitmap context takes: FreeType spans address pixels with shorts.
constexpr std::size_t kMaxBitmapSide = 32767;

CGColorSpaceRef CGColorSpaceCreateDeviceRGB();
void CGColorSpaceRelease(CGColorSpaceRef space);

// Null unless: data is non-null (or the bitmap is empty), 8 bits per component, bytesPerRow of at
// least width x 4, an RGB colour space, premultiplied-last alpha, and both sides at most
// kMaxBitmapSide. A zero width or height gives a context that paints nothing.
CGContextRef CGBitmapContextCreate(void* data, std::size_t width, std::size_t height, std::size_t bitsPerComponent,
                                   std::size_t bytesPerRow, CGColorSpaceRef space, std::uint32_t bitmapInfo);
void CGContextRelease(CGContextRef c);
void* CGBitmapContextGetData(CGContextRef c);
std::size_t CGBitmapContextGetWidth(CGContextRef c);
std::size_t CGBitmapContextGetHeight(CGContextRef c);
std::size_t CGBitmapContextGetBytesPerRow(CGContextRef c);

void CGContextSetFillColorSpace(CGContextRef c, CGColorSpaceRef space);
void CGContextSetStrokeColorSpace(CGContextRef c, CGColorSpaceRef space);
// As many components as the colour space has, plus alpha: 4 for RGB, 2 for the initial gray space.
void CGContextSetFillColor(CGContextRef c, const CGFloat* components);
void CGContextSetStrokeColor(CGContextRef c, const CGFloat* components);

void CGContextScaleCTM(CGContextRef c, CGFloat sx, CGFloat sy);
void CGContextTranslateCTM(CGContextRef c, CGFloat tx, CGFloat ty);
void CGContextConcatCTM(CGContextRef c, AffineTransform t);
AffineTransform CGContextGetCTM(CGContextRef c);

void CGContextBeginPath(CGContextRef c);
void CGContextMoveToPoint(CGContextRef c, CGFloat x, CGFloat y);
void CGContextAddLineToPoint(CGContextRef c, CGFloat x, CGFloat y);
void CGContextAddCurveToPoint(CGContextRef c, CGFloat cp1x, CGFloat cp1y, CGFloat cp2x, CGFloat cp2y, CGFloat x,
                              CGFloat y);
void CGContextClosePath(CGContextRef c);
bool CGContextIsPathEmpty(CGContextRef c);

// Non-zero winding, anti-aliased; consumes the current path.
void CGContextFillPath(CGContextRef c);
// Leaves the current path alone.
void CGContextFillRect(CGContextRef c, Rect r);
// Consumes the current path. Line width is in user space at the time of the stroke.
void CGContextStrokePath(CGContextRef c);
void CGContextSetLineWidth(CGContextRef c, CGFloat width);
void CGContextSetLineCap(CGContextRef c, int cap);

// Finds the family through fontconfig, falling back to its best match. When no font exists at all
// it says so on standard output and text draws nothing.
void CGContextSelectFont(CGContextRef c, const char* name, CGFloat size, int textEncoding);
void CGContextSetTextDrawingMode(CGContextRef c, int mode);
void CGContextSetTextMatrix(CGContextRef c, AffineTransform t);
AffineTransform CGContextGetTextMatrix(CGContextRef c);
void CGContextSetTextPosition(CGContextRef c, CGFloat x, CGFloat y);
Point CGContextGetTextPosition(CGContextRef c);
// Draws length bytes as Mac Roman characters and advances the text position, also when invisible.
void CGContextShowText(CGContextRef c, const char* string, std::size_t length);
// Draws glyphs of the selected font by index, advancing the text position the same way.
void CGContextShowGlyphs(CGContextRef c, const CGGlyph* glyphs, std::size_t count);
// The selected font's glyph for a Unicode character (0, the missing glyph, when it has none).
CGGlyph CGContextGetGlyphForCharacter(CGContextRef c, char32_t ch);

// The Unicode character a Mac Roman byte stands for.
char32_t macroman_to_unicode(unsigned char byte);

// The font file text in this family is drawn with (its best match when the family is not
// installed); empty when there is no font at all.
std::string font_file(const std::string& family);

// Starts reading fontconfig's configuration and caches on a thread of its own, so that it
// overlaps other start-up work; the first font lookup waits for it. Later calls do nothing.
void prepare_fonts();

}  // namespace host::cg

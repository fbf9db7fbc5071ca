// The native half of the bitmap drawing context: one function per operation, each converting its
// arguments and making one call of the platform's drawing library.
#pragma once

#include <cstdint>
#include <string_view>

#include "painting/CgContext.hpp"

namespace qv::CgContext {

// Makes the native context over the buffer's memory (steps 3 to 6 of create); 0 when refused.
std::uintptr_t CGContext_create(const Raw::Buffer& data, int width, int height);
void CGContext_release(std::uintptr_t native);

void CGContext_setLineCap(const Ctx& c, int cap);
void CGContext_setLineWidth(const Ctx& c, double width);
void CGContext_addCurveToPoint(const Ctx& c, Point c1, Point c2, Point end);
void CGContext_addLineToPoint(const Ctx& c, Point p);
void CGContext_beginPath(const Ctx& c);
void CGContext_closePath(const Ctx& c);
void CGContext_moveToPoint(const Ctx& c, Point p);
void CGContext_fillPath(const Ctx& c);
void CGContext_fillRect(const Ctx& c, Rect r);
void CGContext_strokePath(const Ctx& c);
void CGContext_setFillColor(const Ctx& c, Color color);
void CGContext_setStrokeColor(const Ctx& c, Color color);
void CGContext_scaleCTM(const Ctx& c, double sx, double sy);
void CGContext_translateCTM(const Ctx& c, double tx, double ty);
Point CGContext_getTextPosition(const Ctx& c);
void CGContext_selectFont(const Ctx& c, std::string_view name, double size);
void CGContext_setTextDrawingMode(const Ctx& c, int mode);
void CGContext_setTextMatrix(const Ctx& c, TextMatrix m);
void CGContext_setTextPosition(const Ctx& c, Point p);
void CGContext_showText(const Ctx& c, std::string_view text, std::int64_t count);

}  // namespace qv::CgContext

// Value conversions between the logic's doubles and the platform's single-precision CGFloat.
#pragma once

#include "graphics/values.hpp"
#include "host/cg/geometry.hpp"

namespace qv {

inline host::cg::Point Point_val(const Point& p) { return {float(p.x), float(p.y)}; }

inline Point Val_point(const host::cg::Point& p) { return {double(p.x), double(p.y)}; }

inline host::cg::Rect Rect_val(const Rect& r) { return {{float(r.x), float(r.y)}, {float(r.width), float(r.height)}}; }

inline Rect Val_rect(const host::cg::Rect& r) {
  return {double(r.origin.x), double(r.origin.y), double(r.size.width), double(r.size.height)};
}

}  // namespace qv

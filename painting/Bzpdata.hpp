// Bezier path data: the psi emblem's outline and the few operations on paths the painting needs.
#pragma once

#include <array>
#include <functional>
#include <span>
#include <vector>

#include "graphics/values.hpp"

namespace qv::Bzpdata {

enum class Kind { BeginPath, MoveTo, LineTo, CurveTo, ClosePath };

// MoveTo and LineTo use p[0]; CurveTo holds first control, second control, end point.
struct Element {
  Kind kind = Kind::BeginPath;
  Point p[3]{};
  friend bool operator==(const Element&, const Element&) = default;
};

using Path = std::vector<Element>;
using PathView = std::span<const Element>;
using PointFn = std::function<Point(Point)>;

// The element with f applied to each of its points; BeginPath and ClosePath come back as they are.
Element efun(const PointFn& f, const Element& e);
Path bzp_pmap(const PointFn& f, PathView path);
void bzp_iter(const std::function<void(const Element&)>& f, PathView path);
// The path fitted into the rectangle, scaled uniformly, centred and turned upside down. A path whose
// box has no width or no height fails with "Bzpdata.bzp_scale".
Path bzp_scale(PathView path, const Rect& r);

// The emblem outline, y growing upward: 47 elements, on-curve points in x 1.406..87.188, y 0..80.391.
extern const std::array<Element, 47> psi_path;

// Accumulator (xmin, xmax, ymin, ymax) of bbox; bbmax widens it by one element's on-curve point.
struct Extent {
  double xmin, xmax, ymin, ymax;
};
Extent bbmax(const Extent& acc, const Element& e);
// The box of the on-curve points. A path without any gives (1e6, 1e6, -1e6, -1e6).
Rect bbox(PathView path);

}  // namespace qv::Bzpdata

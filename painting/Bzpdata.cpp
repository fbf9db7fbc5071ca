#include "painting/Bzpdata.hpp"

#include <algorithm>

#include "graphics/errors.hpp"

namespace qv::Bzpdata {

namespace {

// What a path without on-curve points measures: (1e6, 1e6, -1e6, -1e6).
constexpr double kEmpty = 1000000.0;

bool on_curve(const Element& e, Point& p) {
  switch (e.kind) {
    case Kind::MoveTo:
    case Kind::LineTo: p = e.p[0]; return true;
    case Kind::CurveTo: p = e.p[2]; return true;
    default: return false;
  }
}

}  // namespace

Element efun(const PointFn& f, const Element& e) {
  Element r = e;
  switch (e.kind) {
    case Kind::MoveTo:
    case Kind::LineTo: r.p[0] = f(e.p[0]); break;
    case Kind::CurveTo:
      for (int i = 0; i < 3; ++i) r.p[i] = f(e.p[i]);
      break;
    default: break;
  }
  return r;
}

Path bzp_pmap(const PointFn& f, PathView path) {
  Path out;
  out.reserve(path.size());
  for (const Element& e : path) out.push_back(efun(f, e));
  return out;
}

void bzp_iter(const std::function<void(const Element&)>& f, PathView path) {
  for (const Element& e : path) f(e);
}

Extent bbmax(const Extent& acc, const Element& e) {
  Point p;
  if (!on_curve(e, p)) return acc;
  return {std::min(p.x, acc.xmin), std::max(p.x, acc.xmax), std::min(p.y, acc.ymin), std::max(p.y, acc.ymax)};
}

Rect bbox(PathView path) {
  Extent acc{kEmpty, 0.0, kEmpty, 0.0};
  bool any = false;
  for (const Element& e : path) {
    Point p;
    if (!on_curve(e, p)) continue;
    // The first point seeds the box: no start value may stand in for a real coordinate, which
    // keeps negative and very large coordinates right.
    acc = any ? bbmax(acc, e) : Extent{p.x, p.x, p.y, p.y};
    any = true;
  }
  return {acc.xmin, acc.ymin, acc.xmax - acc.xmin, acc.ymax - acc.ymin};
}

Path bzp_scale(PathView path, const Rect& r) {
  const Rect b = bbox(path);
  // Also a path without on-curve points: its box is not a box.
  if (!(b.width > 0) || !(b.height > 0)) throw Invalid_argument("Bzpdata.bzp_scale");
  double k, tx, ty;
  if (r.width / b.width < r.height / b.height) {
    k = r.width / b.width;
    tx = r.x - k * b.x;
    ty = (r.y - k * b.y) - (k * b.height - r.height) / 2.0;
  } else {
    k = r.height / b.height;
    tx = (r.x - k * b.x) - (k * b.width - r.width) / 2.0;
    ty = (r.y + r.height) - k * (b.y + b.height);
  }
  auto fx = [&](double px) { return k * px + tx; };
  // Mirrored inside the box first: its largest y lands on the rectangle's smallest.
  auto fy = [&](double py) { return k * (2.0 * b.y + b.height - py) + ty; };
  auto fp = [&](Point p) { return Point{fx(p.x), fy(p.y)}; };
  return bzp_pmap(fp, path);
}

// Clockwise from the right side of the stem: up the right arm, round the foot serif, up the left
// arm, then up the stem to the head serif. Below each arm tip and where each underside runs into
// the stem, neighbouring pieces share direction and curvature, so that no bend shows when enlarged.
constinit const std::array<Element, 47> psi_path = {{
    {Kind::BeginPath, {}},
    {Kind::MoveTo, {{49.922, 38.438}}},
    {Kind::CurveTo, {{55.234, 38.438}, {59.268, 39.336}, {62.021, 41.133}}},
    {Kind::CurveTo, {{64.775, 42.93}, {66.611, 45.117}, {67.529, 47.695}}},
    {Kind::CurveTo, {{68.447, 50.273}, {68.906, 54.004}, {68.906, 58.887}}},
    {Kind::CurveTo, {{68.906, 70.568}, {68.906, 72.177}, {72.4, 75.2}}},
    {Kind::CurveTo, {{76.514, 78.76}, {80.977, 80.391}, {87.188, 80.391}}},
    {Kind::LineTo, {{87.188, 78.164}}},
    {Kind::CurveTo, {{82.2, 78.164}, {79.6, 76.6}, {78.35, 72.9}}},
    {Kind::CurveTo, {{77.475, 70.31}, {77.25, 66.6}, {77.25, 60.0}}},
    {Kind::CurveTo, {{77.25, 48.5}, {74.6, 40.8}, {68.6, 35.5}}},
    {Kind::CurveTo, {{64.079, 31.507}, {59.424, 30.439}, {58.622, 30.255}}},
    {Kind::CurveTo, {{49.922, 28.259}, {49.922, 28.259}, {49.922, 25.0}}},
    {Kind::LineTo, {{49.922, 7.9}}},
    {Kind::CurveTo, {{49.922, 5.2}, {50.6, 3.6}, {52.4, 2.85}}},
    {Kind::CurveTo, {{53.84, 2.25}, {55.9, 2.168}, {57.8, 2.168}}},
    {Kind::CurveTo, {{58.9, 2.168}, {60.0, 2.168}, {61.133, 2.168}}},
    {Kind::LineTo, {{61.133, 0.0}}},
    {Kind::LineTo, {{27.461, 0.0}}},
    {Kind::LineTo, {{27.461, 2.168}}},
    {Kind::CurveTo, {{28.594, 2.168}, {29.694, 2.168}, {30.794, 2.168}}},
    {Kind::CurveTo, {{32.694, 2.168}, {34.754, 2.25}, {36.194, 2.85}}},
    {Kind::CurveTo, {{37.994, 3.6}, {38.672, 5.2}, {38.672, 7.9}}},
    {Kind::LineTo, {{38.672, 25.0}}},
    {Kind::CurveTo, {{38.672, 28.259}, {38.672, 28.259}, {29.972, 30.255}}},
    {Kind::CurveTo, {{29.17, 30.439}, {24.515, 31.507}, {19.994, 35.5}}},
    {Kind::CurveTo, {{13.994, 40.8}, {11.344, 48.5}, {11.344, 60.0}}},
    {Kind::CurveTo, {{11.344, 66.6}, {11.119, 70.31}, {10.244, 72.9}}},
    {Kind::CurveTo, {{8.994, 76.6}, {6.394, 78.164}, {1.406, 78.164}}},
    {Kind::LineTo, {{1.406, 80.391}}},
    {Kind::CurveTo, {{7.617, 80.391}, {12.08, 78.76}, {16.194, 75.2}}},
    {Kind::CurveTo, {{19.688, 72.177}, {19.688, 70.568}, {19.688, 58.887}}},
    {Kind::CurveTo, {{19.688, 56.445}, {19.803, 54.292}, {20.032, 52.427}}},
    {Kind::CurveTo, {{20.262, 50.561}, {20.606, 48.984}, {21.065, 47.695}}},
    {Kind::CurveTo, {{21.983, 45.117}, {23.819, 42.93}, {26.573, 41.133}}},
    {Kind::CurveTo, {{29.326, 39.336}, {33.36, 38.438}, {38.672, 38.438}}},
    {Kind::LineTo, {{38.672, 71.6}}},
    {Kind::CurveTo, {{38.672, 74.3}, {37.9, 75.9}, {36.0, 76.6}}},
    {Kind::CurveTo, {{34.594, 77.118}, {32.9, 77.285}, {31.4, 77.285}}},
    {Kind::CurveTo, {{30.9, 77.285}, {30.4, 77.285}, {29.9, 77.285}}},
    {Kind::LineTo, {{29.9, 79.453}}},
    {Kind::LineTo, {{58.694, 79.453}}},
    {Kind::LineTo, {{58.694, 77.285}}},
    {Kind::CurveTo, {{58.194, 77.285}, {57.694, 77.285}, {57.194, 77.285}}},
    {Kind::CurveTo, {{55.694, 77.285}, {54.0, 77.118}, {52.594, 76.6}}},
    {Kind::CurveTo, {{50.694, 75.9}, {49.922, 74.3}, {49.922, 71.6}}},
    {Kind::ClosePath, {}},
}};

}  // namespace qv::Bzpdata

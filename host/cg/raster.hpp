// What compositing, filling, clipping and stroking share: the limits FreeType sets, boxes, 26.6
// conversion and the walk over subpaths. Not for use outside host/cg.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "host/cg/internal.hpp"

namespace host::cg::detail {

// Pixels kept beyond the bitmap's edges when geometry has to be clipped.
inline constexpr double kGuard = 64.0;
// Pixels beyond the edges within which FreeType gets the geometry as it is: 26.6 coordinates and
// the rasteriser's products stay far from overflow there.
inline constexpr double kSafe = 16384.0;
// FT_Outline counts its points and contours in shorts.
inline constexpr std::size_t kMaxPoints = 32000;

struct Box {
  double x0, y0, x1, y1;
  bool contains(const Box& o) const { return o.x0 >= x0 && o.x1 <= x1 && o.y0 >= y0 && o.y1 <= y1; }
  bool intersects(const Box& o) const { return o.x0 <= x1 && o.x1 >= x0 && o.y0 <= y1 && o.y1 >= y0; }
  Box grown(double m) const { return {x0 - m, y0 - m, x1 + m, y1 + m}; }
};

inline Box bitmap_box(const Context& c) { return {0.0, 0.0, double(c.width), double(c.height)}; }

// The box of the points, or false when one of them is not finite.
inline bool bounds(const Vec* p, std::size_t n, Box& out) {
  Box b{std::numeric_limits<double>::max(), std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest(),
        std::numeric_limits<double>::lowest()};
  for (std::size_t i = 0; i < n; ++i) {
    if (!std::isfinite(p[i].x) || !std::isfinite(p[i].y)) return false;
    b.x0 = std::min(b.x0, p[i].x);
    b.y0 = std::min(b.y0, p[i].y);
    b.x1 = std::max(b.x1, p[i].x);
    b.y1 = std::max(b.y1, p[i].y);
  }
  out = b;
  return n > 0;
}

inline FT_Pos to26_6(double v) { return FT_Pos(std::lround(v * 64.0)); }

// Calls f(first verb, end verb, first point index, point count) for each subpath.
template <class F>
void for_each_subpath(const Path& p, F&& f) {
  std::size_t v = 0, k = 0;
  while (v < p.verbs.size()) {
    std::size_t v0 = v, k0 = k;
    ++v;
    ++k;  // the move
    bool closed = false;
    while (v < p.verbs.size() && p.verbs[v] != Verb::move) {
      switch (p.verbs[v]) {
        case Verb::line: k += 1; break;
        case Verb::quad: k += 2; break;
        case Verb::cubic: k += 3; break;
        case Verb::close: closed = true; break;
        case Verb::move: break;
      }
      ++v;
    }
    f(v0, v, k0, k - k0, closed);
  }
}

// ---- compositing (composite.cpp) ----

// Renders the outline (device space, 26.6) with anti-aliasing, source-over into the bitmap.
void render(Context& c, FT_Outline& o, const Paint& paint);

// An outline over the three arrays as they stand (FreeType reads them in place).
inline FT_Outline outline_over(std::vector<FT_Vector>& points, std::vector<char>& tags, std::vector<short>& contours) {
  FT_Outline o{};
  o.n_points = short(points.size());
  o.n_contours = short(contours.size());
  o.points = points.data();
  o.tags = tags.data();
  o.contours = contours.data();
  o.flags = FT_OUTLINE_NONE;
  return o;
}
// Paints the whole pixels of columns [x0, x1) and device rows [y0, y1) at full coverage; the
// bounds are already inside the bitmap.
void cover_rect(Context& c, int x0, int y0, int x1, int y1, const Paint& paint);

// ---- flattening and clipping (clip.cpp), for geometry FreeType cannot take as it is ----

// The subpath [first verb, last verb) as a polyline, starting with its move point. Curve pieces
// that cannot reach `keep` become chords; the rest is split until it fits `safe`.
void flatten_subpath(const Path& p, std::size_t v0, std::size_t v1, std::size_t pt0, const Box& keep, const Box& safe,
                     std::vector<Vec>& out);
// The closed polygon cut to the box, its winding kept inside it.
void clip_polygon(std::vector<Vec>& poly, std::vector<Vec>& tmp, const Box& box);
// The part of segment a-b inside the box; false when none is.
bool clip_segment(Vec& a, Vec& b, const Box& box);

}  // namespace host::cg::detail

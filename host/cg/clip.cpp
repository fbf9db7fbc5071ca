// Flattening and clipping, for geometry FreeType cannot take as it is: curves far outside the
// bitmap become polylines, and polygons and segments are cut to a box around it.
#include <algorithm>
#include <cmath>
#include <vector>

#include "host/cg/raster.hpp"

namespace host::cg::detail {

namespace {

// Uniform subdivision of a clipped curve, and the most pieces one curve becomes.
constexpr double kFlatness = 0.05;
constexpr int kMaxCurvePieces = 1024;
constexpr int kMaxSplitDepth = 80;

// What one curve may cost in all: a curve whose control points lie near the double range has
// hulls that cross the bitmap at every depth, and would split in two at each of them (a fuzzed
// path took 20 s and 2 GB). A curve the application draws needs a few hundred splits at most.
struct CurveBudget {
  int splits = 1024;
  int points = 1 << 16;
};

// Halves without overflow, however large the coordinates.
Vec mid(Vec a, Vec b) { return {a.x * 0.5 + b.x * 0.5, a.y * 0.5 + b.y * 0.5}; }

void flatten_uniform(Vec p0, Vec c1, Vec c2, Vec p3, CurveBudget& budget, std::vector<Vec>& out) {
  double dd = std::max(std::hypot(p0.x - 2 * c1.x + c2.x, p0.y - 2 * c1.y + c2.y),
                       std::hypot(c1.x - 2 * c2.x + p3.x, c1.y - 2 * c2.y + p3.y));
  const double most = std::max(1, std::min(kMaxCurvePieces, budget.points));
  int n = int(std::clamp(std::ceil(std::sqrt(0.75 * dd / kFlatness)), 1.0, most));
  budget.points -= n;
  for (int i = 1; i < n; ++i) {
    double t = double(i) / n, u = 1 - t;
    double a = u * u * u, b = 3 * u * u * t, cc = 3 * u * t * t, d = t * t * t;
    out.push_back({a * p0.x + b * c1.x + cc * c2.x + d * p3.x, a * p0.y + b * c1.y + cc * c2.y + d * p3.y});
  }
  out.push_back(p3);
}

// Pieces of the curve that cannot reach `keep` become chords: their hull, and so all the area
// between curve and chord, lies outside it. The rest is split until it fits the safe box.
// Past the budget, what is left of the curve becomes chords.
void flatten_clipped(Vec p0, Vec c1, Vec c2, Vec p3, const Box& keep, const Box& safe, int depth, CurveBudget& budget,
                     std::vector<Vec>& out) {
  const Vec q[4] = {p0, c1, c2, p3};
  Box hull;
  // A control point can overflow to infinity (a quadratic's, made near the double range): chord.
  if (!bounds(q, 4, hull) || !keep.intersects(hull) || depth >= kMaxSplitDepth || budget.splits <= 0 ||
      budget.points <= 0) {
    out.push_back(p3);
    return;
  }
  if (safe.contains(hull)) {
    flatten_uniform(p0, c1, c2, p3, budget, out);
    return;
  }
  --budget.splits;
  Vec a = mid(p0, c1), b = mid(c1, c2), cc = mid(c2, p3);
  Vec ab = mid(a, b), bc = mid(b, cc), m = mid(ab, bc);
  flatten_clipped(p0, a, ab, m, keep, safe, depth + 1, budget, out);
  flatten_clipped(m, bc, cc, p3, keep, safe, depth + 1, budget, out);
}

void flatten_curve(Vec p0, Vec c1, Vec c2, Vec p3, const Box& keep, const Box& safe, std::vector<Vec>& out) {
  CurveBudget budget;
  flatten_clipped(p0, c1, c2, p3, keep, safe, 0, budget, out);
}

// Where the segment a-b crosses the line coordinate[axis] = v; computed in halves so that no
// difference of huge coordinates overflows.
Vec cross(Vec a, Vec b, int axis, double v) {
  double a0 = axis == 0 ? a.x : a.y, b0 = axis == 0 ? b.x : b.y;
  double den = b0 * 0.5 - a0 * 0.5;
  double t = den == 0 ? 0.0 : std::clamp((v * 0.5 - a0 * 0.5) / den, 0.0, 1.0);
  Vec r{a.x * (1 - t) + b.x * t, a.y * (1 - t) + b.y * t};
  (axis == 0 ? r.x : r.y) = v;
  return r;
}

// Side e of the box (0 and 1 bound x, 2 and 3 bound y) and the half-plane inside it.
struct BoxEdge {
  int axis;
  bool keep_greater;
  double v;
  bool inside(Vec p) const {
    const double c = axis == 0 ? p.x : p.y;
    return keep_greater ? c >= v : c <= v;
  }
};

BoxEdge box_edge(const Box& box, int e) {
  const double edges[4] = {box.x0, box.x1, box.y0, box.y1};
  return {e / 2, e % 2 == 0, edges[e]};
}

}  // namespace

// The subpath [first verb, last verb) as a polyline, starting with its move point.
void flatten_subpath(const Path& p, std::size_t v0, std::size_t v1, std::size_t pt0, const Box& keep, const Box& safe,
                     std::vector<Vec>& out) {
  out.clear();
  std::size_t k = pt0;
  Vec cur = p.pts[k++];
  out.push_back(cur);
  for (std::size_t v = v0 + 1; v < v1; ++v) {
    switch (p.verbs[v]) {
      case Verb::line:
        cur = p.pts[k++];
        out.push_back(cur);
        break;
      case Verb::quad: {
        // The cubic that traces the quadratic exactly.
        Vec q = p.pts[k], e = p.pts[k + 1];
        Vec c1{cur.x + 2.0 / 3.0 * (q.x - cur.x), cur.y + 2.0 / 3.0 * (q.y - cur.y)};
        Vec c2{e.x + 2.0 / 3.0 * (q.x - e.x), e.y + 2.0 / 3.0 * (q.y - e.y)};
        flatten_curve(cur, c1, c2, e, keep, safe, out);
        cur = e;
        k += 2;
        break;
      }
      case Verb::cubic:
        flatten_curve(cur, p.pts[k], p.pts[k + 1], p.pts[k + 2], keep, safe, out);
        cur = p.pts[k + 2];
        k += 3;
        break;
      default: break;
    }
  }
}

// Sutherland-Hodgman against the box: inside the box the closed polygon keeps its winding.
void clip_polygon(std::vector<Vec>& poly, std::vector<Vec>& tmp, const Box& box) {
  for (int e = 0; e < 4 && !poly.empty(); ++e) {
    const BoxEdge edge = box_edge(box, e);
    tmp.clear();
    for (std::size_t i = 0; i < poly.size(); ++i) {
      Vec a = poly[i], b = poly[(i + 1) % poly.size()];
      bool ia = edge.inside(a), ib = edge.inside(b);
      if (ia) tmp.push_back(a);
      if (ia != ib) tmp.push_back(cross(a, b, edge.axis, edge.v));
    }
    poly.swap(tmp);
  }
  for (Vec& q : poly) {
    q.x = std::clamp(q.x, box.x0, box.x1);
    q.y = std::clamp(q.y, box.y0, box.y1);
  }
}

// The part of segment a-b inside the box, clipped one edge at a time like the polygons: the
// clipped coordinate is set exactly, so a huge segment keeps its small visible part.
bool clip_segment(Vec& a, Vec& b, const Box& box) {
  for (int e = 0; e < 4; ++e) {
    const BoxEdge edge = box_edge(box, e);
    bool ia = edge.inside(a), ib = edge.inside(b);
    if (!ia && !ib) return false;
    if (!ia)
      a = cross(a, b, edge.axis, edge.v);
    else if (!ib)
      b = cross(a, b, edge.axis, edge.v);
  }
  a = {std::clamp(a.x, box.x0, box.x1), std::clamp(a.y, box.y0, box.y1)};
  b = {std::clamp(b.x, box.x0, box.x1), std::clamp(b.y, box.y0, box.y1)};
  return true;
}

}  // namespace host::cg::detail

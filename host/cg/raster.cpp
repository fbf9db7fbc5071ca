// Fills and strokes of device-space paths through FreeType's anti-aliasing rasteriser and stroker,
// composited source-over into the premultiplied RGBA bitmap.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_STROKER_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "host/cg/internal.hpp"

namespace host::cg::detail {

namespace {

// Pixels kept beyond the bitmap's edges when geometry has to be clipped.
constexpr double kGuard = 64.0;
// Pixels beyond the edges within which FreeType gets the geometry as it is: 26.6 coordinates and
// the rasteriser's products stay far from overflow there.
constexpr double kSafe = 16384.0;
// FT_Outline counts its points and contours in shorts.
constexpr std::size_t kMaxPoints = 32000;
// Uniform subdivision of a clipped curve, and the most pieces one curve becomes.
constexpr double kFlatness = 0.05;
constexpr int kMaxCurvePieces = 1024;
constexpr int kMaxSplitDepth = 80;
constexpr double kMiterLimit = 10.0;
// How far from the origin a shape stroked once and placed many times may reach, in pixels.
constexpr double kPlacedShape = 4096.0;

struct Box {
  double x0, y0, x1, y1;
  bool contains(const Box& o) const { return o.x0 >= x0 && o.x1 <= x1 && o.y0 >= y0 && o.y1 <= y1; }
  bool intersects(const Box& o) const { return o.x0 <= x1 && o.x1 >= x0 && o.y0 <= y1 && o.y1 >= y0; }
  Box grown(double m) const { return {x0 - m, y0 - m, x1 + m, y1 + m}; }
};

Box bitmap_box(const Context& c) { return {0.0, 0.0, double(c.width), double(c.height)}; }

// The box of the points, or false when one of them is not finite.
bool bounds(const Vec* p, std::size_t n, Box& out) {
  Box b{std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
        std::numeric_limits<double>::lowest(), std::numeric_limits<double>::lowest()};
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

// Halves without overflow, however large the coordinates.
Vec mid(Vec a, Vec b) { return {a.x * 0.5 + b.x * 0.5, a.y * 0.5 + b.y * 0.5}; }

FT_Pos to26_6(double v) { return FT_Pos(std::lround(v * 64.0)); }

// ---- compositing ----

inline std::uint32_t mul255(std::uint32_t a, std::uint32_t b) {
  std::uint32_t t = a * b + 128;
  return (t + (t >> 8)) >> 8;
}

struct SpanTarget {
  std::uint8_t* data;
  int width, height;
  std::size_t stride;
  Paint paint;
};

void blend_run(std::uint8_t* px, int len, const Paint& p, std::uint32_t coverage) {
  if (coverage == 255 && p.a == 255) {
    const std::uint8_t src[4] = {p.r, p.g, p.b, p.a};
    std::uint32_t word;
    std::memcpy(&word, src, 4);
    // Sixteen bytes a store: opaque fills are most of the pixels painted.
    std::uint8_t quad[16];
    for (int k = 0; k < 16; k += 4) std::memcpy(quad + k, &word, 4);
    int i = 0;
    for (; i + 4 <= len; i += 4) std::memcpy(px + 4 * i, quad, 16);
    for (; i < len; ++i) std::memcpy(px + 4 * i, &word, 4);
    return;
  }
  const std::uint32_t sr = mul255(p.r, coverage), sg = mul255(p.g, coverage);
  const std::uint32_t sb = mul255(p.b, coverage), sa = mul255(p.a, coverage);
  const std::uint32_t ia = 255 - sa;
  for (int i = 0; i < len; ++i, px += 4) {
    // The bitmap starts undefined, so a channel above its alpha is possible: clamp.
    px[0] = std::uint8_t(std::min<std::uint32_t>(255, sr + mul255(px[0], ia)));
    px[1] = std::uint8_t(std::min<std::uint32_t>(255, sg + mul255(px[1], ia)));
    px[2] = std::uint8_t(std::min<std::uint32_t>(255, sb + mul255(px[2], ia)));
    px[3] = std::uint8_t(std::min<std::uint32_t>(255, sa + mul255(px[3], ia)));
  }
}

// FreeType's rows count upward from the bottom; the bitmap keeps the top row first.
void spans(int y, int count, const FT_Span* s, void* user) {
  auto& t = *static_cast<SpanTarget*>(user);
  if (y < 0 || y >= t.height) return;
  std::uint8_t* row = t.data + std::size_t(t.height - 1 - y) * t.stride;
  for (int i = 0; i < count; ++i) {
    int x0 = std::max(0, int(s[i].x));
    int x1 = std::min(t.width, int(s[i].x) + int(s[i].len));
    if (x1 > x0) blend_run(row + 4 * std::size_t(x0), x1 - x0, t.paint, s[i].coverage);
  }
}

void render(Context& c, FT_Outline& o, const Paint& paint) {
  if (o.n_points == 0 || o.n_contours == 0) return;
  SpanTarget target{c.data, c.width, c.height, c.stride, paint};
  FT_Raster_Params params{};
  params.source = &o;
  params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
  params.gray_spans = spans;
  params.user = &target;
  params.clip_box = {0, 0, FT_Pos(c.width), FT_Pos(c.height)};
  FT_Outline_Render(library(), &o, &params);
}

// ---- outlines for filling ----

// Collects contours in 26.6 and renders them when an outline is full. A contour too long for one
// outline is cut into a fan around its first point, which keeps its winding.
class OutlineBuilder {
public:
  OutlineBuilder(Context& c, const Paint& p) : c_(c), paint_(p) {}
  ~OutlineBuilder() = default;

  void begin(Vec p) {
    if (points_.size() + 8 > kMaxPoints) flush();
    first_ = p;
    push(p, FT_CURVE_TAG_ON);
  }
  void line(Vec p) {
    room(1);
    push(p, FT_CURVE_TAG_ON);
    last_ = p;
  }
  void quad(Vec c, Vec p) {
    room(2);
    push(c, FT_CURVE_TAG_CONIC);
    push(p, FT_CURVE_TAG_ON);
    last_ = p;
  }
  void cubic(Vec c1, Vec c2, Vec p) {
    room(3);
    push(c1, FT_CURVE_TAG_CUBIC);
    push(c2, FT_CURVE_TAG_CUBIC);
    push(p, FT_CURVE_TAG_ON);
    last_ = p;
  }
  void end() {
    if (contour_start_ < points_.size()) {
      // A contour of one point covers nothing; FreeType need not see it.
      if (points_.size() - contour_start_ < 2) {
        points_.resize(contour_start_);
        tags_.resize(contour_start_);
      } else {
        contours_.push_back(short(points_.size() - 1));
      }
    }
    contour_start_ = points_.size();
  }
  void flush() {
    FT_Outline o{};
    o.n_points = short(points_.size());
    o.n_contours = short(contours_.size());
    o.points = points_.data();
    o.tags = tags_.data();
    o.contours = contours_.data();
    o.flags = FT_OUTLINE_NONE;
    render(c_, o, paint_);
    points_.clear();
    tags_.clear();
    contours_.clear();
    contour_start_ = 0;
  }

private:
  void push(Vec p, char tag) {
    points_.push_back({to26_6(p.x), to26_6(p.y)});
    tags_.push_back(tag);
    if (tag == FT_CURVE_TAG_ON) last_ = p;
  }
  void room(std::size_t n) {
    if (points_.size() + n + 2 <= kMaxPoints) return;
    Vec last = last_;
    end();
    flush();
    push(first_, FT_CURVE_TAG_ON);
    push(last, FT_CURVE_TAG_ON);
  }

  Context& c_;
  Paint paint_;
  std::vector<FT_Vector> points_;
  std::vector<char> tags_;
  std::vector<short> contours_;
  std::size_t contour_start_ = 0;
  Vec first_, last_;
};

// ---- flattening and clipping, for geometry FreeType cannot take as it is ----

void flatten_uniform(Vec p0, Vec c1, Vec c2, Vec p3, std::vector<Vec>& out) {
  double dd = std::max(std::hypot(p0.x - 2 * c1.x + c2.x, p0.y - 2 * c1.y + c2.y),
                       std::hypot(c1.x - 2 * c2.x + p3.x, c1.y - 2 * c2.y + p3.y));
  int n = int(std::clamp(std::ceil(std::sqrt(0.75 * dd / kFlatness)), 1.0, double(kMaxCurvePieces)));
  for (int i = 1; i < n; ++i) {
    double t = double(i) / n, u = 1 - t;
    double a = u * u * u, b = 3 * u * u * t, cc = 3 * u * t * t, d = t * t * t;
    out.push_back({a * p0.x + b * c1.x + cc * c2.x + d * p3.x, a * p0.y + b * c1.y + cc * c2.y + d * p3.y});
  }
  out.push_back(p3);
}

// Pieces of the curve that cannot reach `keep` become chords: their hull, and so all the area
// between curve and chord, lies outside it. The rest is split until it fits the safe box.
void flatten_clipped(Vec p0, Vec c1, Vec c2, Vec p3, const Box& keep, const Box& safe, int depth,
                     std::vector<Vec>& out) {
  const Vec q[4] = {p0, c1, c2, p3};
  Box hull;
  bounds(q, 4, hull);
  if (!keep.intersects(hull) || depth >= kMaxSplitDepth) {
    out.push_back(p3);
    return;
  }
  if (safe.contains(hull)) {
    flatten_uniform(p0, c1, c2, p3, out);
    return;
  }
  Vec a = mid(p0, c1), b = mid(c1, c2), cc = mid(c2, p3);
  Vec ab = mid(a, b), bc = mid(b, cc), m = mid(ab, bc);
  flatten_clipped(p0, a, ab, m, keep, safe, depth + 1, out);
  flatten_clipped(m, bc, cc, p3, keep, safe, depth + 1, out);
}

// The subpath [first verb, last verb) as a polyline, starting with its move point.
void flatten_subpath(const Path& p, std::size_t v0, std::size_t v1, std::size_t pt0, const Box& keep,
                     const Box& safe, std::vector<Vec>& out) {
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
        flatten_clipped(cur, c1, c2, e, keep, safe, 0, out);
        cur = e;
        k += 2;
        break;
      }
      case Verb::cubic:
        flatten_clipped(cur, p.pts[k], p.pts[k + 1], p.pts[k + 2], keep, safe, 0, out);
        cur = p.pts[k + 2];
        k += 3;
        break;
      default:
        break;
    }
  }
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

// Sutherland-Hodgman against the box: inside the box the closed polygon keeps its winding.
void clip_polygon(std::vector<Vec>& poly, std::vector<Vec>& tmp, const Box& box) {
  const double edges[4] = {box.x0, box.x1, box.y0, box.y1};
  for (int e = 0; e < 4 && !poly.empty(); ++e) {
    int axis = e / 2;
    bool keep_greater = (e % 2) == 0;
    double v = edges[e];
    auto inside = [&](Vec p) {
      double c = axis == 0 ? p.x : p.y;
      return keep_greater ? c >= v : c <= v;
    };
    tmp.clear();
    for (std::size_t i = 0; i < poly.size(); ++i) {
      Vec a = poly[i], b = poly[(i + 1) % poly.size()];
      bool ia = inside(a), ib = inside(b);
      if (ia) tmp.push_back(a);
      if (ia != ib) tmp.push_back(cross(a, b, axis, v));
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
  const double edges[4] = {box.x0, box.x1, box.y0, box.y1};
  for (int e = 0; e < 4; ++e) {
    int axis = e / 2;
    bool keep_greater = (e % 2) == 0;
    double v = edges[e];
    auto inside = [&](Vec p) {
      double c = axis == 0 ? p.x : p.y;
      return keep_greater ? c >= v : c <= v;
    };
    bool ia = inside(a), ib = inside(b);
    if (!ia && !ib) return false;
    if (!ia) a = cross(a, b, axis, v);
    else if (!ib) b = cross(a, b, axis, v);
  }
  a = {std::clamp(a.x, box.x0, box.x1), std::clamp(a.y, box.y0, box.y1)};
  b = {std::clamp(b.x, box.x0, box.x1), std::clamp(b.y, box.y0, box.y1)};
  return true;
}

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

// ---- stroking ----

FT_Stroker_LineCap ft_cap(int cap) {
  switch (cap) {
    case kCGLineCapRound: return FT_STROKER_LINECAP_ROUND;
    case kCGLineCapSquare: return FT_STROKER_LINECAP_SQUARE;
    default: return FT_STROKER_LINECAP_BUTT;
  }
}

FT_Stroker shared_stroker() {
  static FT_Stroker s = [] {
    FT_Stroker st = nullptr;
    if (FT_Stroker_New(library(), &st) != 0) st = nullptr;
    return st;
  }();
  return s;
}

// Stroke output gathered in stroke space, mapped to the device when rendered.
class StrokeBatch {
public:
  StrokeBatch(Context& c, const Paint& p, const Affine& to_device, bool renders = true)
      : c_(c), paint_(p), to_device_(to_device), renders_(renders) {}

  // Moves what the stroker holds into the batch; false when it is too much for one outline.
  bool take(FT_Stroker st) {
    FT_UInt np = 0, nc = 0;
    if (FT_Stroker_GetCounts(st, &np, &nc) != 0) return false;
    if (np > kMaxPoints || nc > kMaxPoints) return false;
    if (!make_room(np, nc)) return false;
    std::size_t base_p = n_points_, base_c = n_contours_;
    points_.resize(base_p + np);
    tags_.resize(base_p + np);
    contours_.resize(base_c + nc);
    FT_Outline o{};
    o.points = points_.data();
    o.tags = tags_.data();
    o.contours = contours_.data();
    o.n_points = short(base_p);
    o.n_contours = short(base_c);
    FT_Stroker_Export(st, &o);
    n_points_ = std::size_t(o.n_points);
    n_contours_ = std::size_t(o.n_contours);
    points_.resize(n_points_);
    tags_.resize(n_points_);
    contours_.resize(n_contours_);
    return true;
  }

  // Adds another batch's outline moved by dq (26.6, stroke space).
  bool append(const StrokeBatch& o, FT_Vector dq) {
    if (!make_room(o.n_points_, o.n_contours_)) return false;
    const short base = short(n_points_);
    for (const FT_Vector& v : o.points_) points_.push_back({v.x + dq.x, v.y + dq.y});
    tags_.insert(tags_.end(), o.tags_.begin(), o.tags_.end());
    for (short k : o.contours_) contours_.push_back(short(k + base));
    n_points_ = points_.size();
    n_contours_ = contours_.size();
    return true;
  }

  void clear() {
    points_.clear();
    tags_.clear();
    contours_.clear();
    n_points_ = n_contours_ = 0;
  }

  void flush() {
    if (n_points_ == 0) return;
    for (FT_Vector& v : points_) {
      Vec d = to_device_.apply({double(v.x) / 64.0, double(v.y) / 64.0});
      v = {to26_6(d.x), to26_6(d.y)};
    }
    FT_Outline o{};
    o.points = points_.data();
    o.tags = tags_.data();
    o.contours = contours_.data();
    o.n_points = short(n_points_);
    o.n_contours = short(n_contours_);
    o.flags = FT_OUTLINE_NONE;
    render(c_, o, paint_);
    clear();
  }

private:
  // A batch that renders makes room by rendering what it holds; one that only holds refuses.
  bool make_room(std::size_t np, std::size_t nc) {
    if (points_.size() + np <= kMaxPoints && contours_.size() + nc <= kMaxPoints) return true;
    if (!renders_) return false;
    flush();
    return true;
  }

  Context& c_;
  Paint paint_;
  Affine to_device_;
  bool renders_;
  std::vector<FT_Vector> points_;
  std::vector<char> tags_;
  std::vector<short> contours_;
  std::size_t n_points_ = 0, n_contours_ = 0;
};

// Stroke-space coordinates the stroker's fixed-point arithmetic handles comfortably.
constexpr double kStrokeRange = 1 << 20;

bool in_stroke_range(Vec q) { return std::fabs(q.x) <= kStrokeRange && std::fabs(q.y) <= kStrokeRange; }

FT_Vector ft_vec(Vec q) { return {to26_6(q.x), to26_6(q.y)}; }

// One subpath for the stroker. FreeType needs at least one segment it does not skip as empty,
// else ending the subpath reads state it never set; such a subpath is dropped here.
class Feeder {
public:
  explicit Feeder(FT_Stroker st) : st_(st) {}
  void begin(FT_Vector v, bool open) {
    FT_Stroker_Rewind(st_);
    FT_Stroker_BeginSubPath(st_, &v, open);
    center_ = v;
    drawn_ = false;
  }
  void line(FT_Vector v) {
    if (v.x != center_.x || v.y != center_.y) drawn_ = true;
    FT_Stroker_LineTo(st_, &v);
    center_ = v;
  }
  void quad(FT_Vector c, FT_Vector v) {
    auto small = [](FT_Pos d) { return d > -2 && d < 2; };
    if (!(small(center_.x - c.x) && small(center_.y - c.y) && small(c.x - v.x) && small(c.y - v.y)))
      drawn_ = true;
    FT_Stroker_ConicTo(st_, &c, &v);
    center_ = v;
  }
  void cubic(FT_Vector c1, FT_Vector c2, FT_Vector v) {
    auto small = [](FT_Pos d) { return d > -2 && d < 2; };
    if (!(small(center_.x - c1.x) && small(center_.y - c1.y) && small(c1.x - c2.x) && small(c1.y - c2.y) &&
          small(c2.x - v.x) && small(c2.y - v.y)))
      drawn_ = true;
    FT_Stroker_CubicTo(st_, &c1, &c2, &v);
    center_ = v;
  }
  // False when nothing was drawn: the stroker then holds nothing.
  bool end() {
    if (!drawn_) {
      FT_Stroker_Rewind(st_);
      return false;
    }
    FT_Stroker_EndSubPath(st_);
    return true;
  }

private:
  FT_Stroker st_;
  FT_Vector center_{};
  bool drawn_ = false;
};

// Feeds one polyline (already mapped to stroke space) as pieces small enough for one outline.
void stroke_polyline(FT_Stroker st, StrokeBatch& batch, const std::vector<Vec>& q, bool closed) {
  std::size_t n = q.size();
  if (n < 2) return;
  std::size_t piece = closed ? n : n - 1;  // segments
  std::size_t per = piece;
  std::size_t s = 0;
  while (s < piece) {
    std::size_t e = std::min(piece, s + per);
    bool whole = closed && s == 0 && e == piece;
    Feeder feed(st);
    feed.begin(ft_vec(q[s]), !whole);
    for (std::size_t i = s + 1; i <= e; ++i) feed.line(ft_vec(q[i % n]));
    if (!feed.end() || batch.take(st)) {
      s = e;
    } else if (per > 1) {
      per /= 2;
    } else {
      ++s;  // a single segment beyond one outline: drop it
    }
  }
}

}  // namespace

void fill_path(Context& c, const Path& p, const Paint& paint) {
  if (c.width == 0 || c.height == 0 || paint.a == 0 || p.empty()) return;
  const Box bitmap = bitmap_box(c);
  const Box safe = bitmap.grown(kSafe), keep = bitmap.grown(kGuard);
  OutlineBuilder ob(c, paint);
  std::vector<Vec> poly, tmp;
  for_each_subpath(p, [&](std::size_t v0, std::size_t v1, std::size_t k0, std::size_t nk, bool) {
    Box b;
    // A subpath with a point that is not finite has no shape to fill.
    if (nk < 2 || !bounds(&p.pts[k0], nk, b)) return;
    // Winding is zero outside a closed curve's bounds.
    if (!b.intersects(bitmap)) return;
    if (safe.contains(b)) {
      std::size_t k = k0;
      ob.begin(p.pts[k++]);
      for (std::size_t v = v0 + 1; v < v1; ++v) {
        if (p.verbs[v] == Verb::line) {
          ob.line(p.pts[k++]);
        } else if (p.verbs[v] == Verb::quad) {
          ob.quad(p.pts[k], p.pts[k + 1]);
          k += 2;
        } else if (p.verbs[v] == Verb::cubic) {
          ob.cubic(p.pts[k], p.pts[k + 1], p.pts[k + 2]);
          k += 3;
        }
      }
      ob.end();
      return;
    }
    flatten_subpath(p, v0, v1, k0, keep, safe, poly);
    clip_polygon(poly, tmp, keep);
    if (poly.size() < 3) return;
    ob.begin(poly[0]);
    for (std::size_t i = 1; i < poly.size(); ++i) ob.line(poly[i]);
    ob.end();
  });
  ob.flush();
}

void fill_rect(Context& c, Vec o, Vec s, const Paint& paint) {
  if (c.width == 0 || c.height == 0 || paint.a == 0) return;
  const Affine& m = c.ctm;
  Vec q[4] = {m.apply(o), m.apply({o.x + s.x, o.y}), m.apply({o.x + s.x, o.y + s.y}), m.apply({o.x, o.y + s.y})};
  Box b;
  if (!bounds(q, 4, b)) return;
  auto whole = [](double v) { return std::fabs(v - std::round(v)) < 1e-9; };
  // An axis-aligned rectangle on whole pixels covers them fully: no rasteriser needed.
  if (m.b == 0 && m.c == 0 && whole(b.x0) && whole(b.x1) && whole(b.y0) && whole(b.y1)) {
    int x0 = int(std::clamp(b.x0, 0.0, double(c.width))), x1 = int(std::clamp(b.x1, 0.0, double(c.width)));
    int y0 = int(std::clamp(b.y0, 0.0, double(c.height))), y1 = int(std::clamp(b.y1, 0.0, double(c.height)));
    for (int y = y0; y < y1; ++y) {
      std::uint8_t* row = c.data + std::size_t(c.height - 1 - y) * c.stride;
      blend_run(row + 4 * std::size_t(x0), x1 - x0, paint, 255);
    }
    return;
  }
  Path r;
  r.move(q[0]);
  r.line(q[1]);
  r.line(q[2]);
  r.line(q[3]);
  r.close();
  fill_path(c, r, paint);
}

namespace {

// User space scaled uniformly to about device resolution, so that 26.6 keeps sub-pixel precision
// whatever the CTM's scale; the line width is in user space, as the platform has it.
struct StrokeSpace {
  Affine to_device, to_stroke;
  double reach = 0;  // how far the stroke reaches beyond its path, in device pixels
};

bool stroke_space(const Context& c, FT_Stroker st, StrokeSpace& out) {
  const Affine& m = c.ctm;
  double det = m.det();
  if (!std::isfinite(det) || std::fabs(det) < 1e-12) return false;
  double s = std::sqrt(std::fabs(det));
  Affine to_device{m.a / s, m.b / s, m.c / s, m.d / s, m.tx, m.ty};
  double idet = 1.0 / to_device.det();
  Affine to_stroke{to_device.d * idet, -to_device.b * idet, -to_device.c * idet, to_device.a * idet, 0, 0};
  Vec t = to_stroke.apply({-m.tx, -m.ty});
  to_stroke.tx = t.x;
  to_stroke.ty = t.y;

  double width = c.line_width * s;
  if (!(width > 0)) width = 1.0;  // zero or less: the thinnest line, one device pixel
  // At least the largest stretch of to_device, so that a miter's reach is known in device pixels.
  double stretch = std::sqrt(to_device.a * to_device.a + to_device.b * to_device.b +
                             to_device.c * to_device.c + to_device.d * to_device.d);
  double reach = width * 0.5 * kMiterLimit * stretch + 2.0;
  if (!(reach < kSafe * 0.5)) return false;
  FT_Stroker_Set(st, FT_Fixed(std::lround(width * 0.5 * 64.0)), ft_cap(c.cap),
                 FT_STROKER_LINEJOIN_MITER_VARIABLE, FT_Fixed(kMiterLimit * 65536.0));
  out = {to_device, to_stroke, reach};
  return true;
}

// One subpath, curves included, into the stroker; false when it draws nothing.
bool feed_subpath(FT_Stroker st, const Path& p, std::size_t v0, std::size_t v1, std::size_t k0, bool closed,
                  const Affine& to_stroke) {
  Feeder feed(st);
  std::size_t k = k0;
  feed.begin(ft_vec(to_stroke.apply(p.pts[k++])), !closed);
  for (std::size_t vi = v0 + 1; vi < v1; ++vi) {
    if (p.verbs[vi] == Verb::line) {
      feed.line(ft_vec(to_stroke.apply(p.pts[k++])));
    } else if (p.verbs[vi] == Verb::quad) {
      feed.quad(ft_vec(to_stroke.apply(p.pts[k])), ft_vec(to_stroke.apply(p.pts[k + 1])));
      k += 2;
    } else if (p.verbs[vi] == Verb::cubic) {
      feed.cubic(ft_vec(to_stroke.apply(p.pts[k])), ft_vec(to_stroke.apply(p.pts[k + 1])),
                 ft_vec(to_stroke.apply(p.pts[k + 2])));
      k += 3;
    }
  }
  return feed.end();
}

}  // namespace

void stroke_path(Context& c, const Path& p, const Paint& paint) {
  if (c.width == 0 || c.height == 0 || paint.a == 0 || p.empty()) return;
  FT_Stroker st = shared_stroker();
  StrokeSpace space;
  if (!st || !stroke_space(c, st, space)) return;
  const Affine& to_device = space.to_device;
  const Affine& to_stroke = space.to_stroke;
  const double reach = space.reach;

  const Box bitmap = bitmap_box(c);
  const Box visible = bitmap.grown(reach);
  const Box safe = bitmap.grown(kSafe * 0.5), keep = visible.grown(kGuard);
  StrokeBatch batch(c, paint, to_device);
  std::vector<Vec> poly, q;

  for_each_subpath(p, [&](std::size_t v0, std::size_t v1, std::size_t k0, std::size_t nk, bool closed) {
    Box b;
    if (nk < 2 || !bounds(&p.pts[k0], nk, b)) return;
    if (!b.intersects(visible)) return;
    if (safe.contains(b)) {
      // As it is, curves included, when every stroke-space point is in range.
      for (std::size_t i = 0; i < nk; ++i)
        if (!in_stroke_range(to_stroke.apply(p.pts[k0 + i]))) return;
      if (!feed_subpath(st, p, v0, v1, k0, closed, to_stroke) || batch.take(st)) return;
      // Too much for one outline: fall through to the polyline, which is fed in pieces.
    }
    flatten_subpath(p, v0, v1, k0, keep, safe, poly);
    if (closed) poly.push_back(poly.front());
    // Cut the polyline into the runs that lie in the kept box; each run is stroked open.
    q.clear();
    auto end_run = [&] {
      stroke_polyline(st, batch, q, false);
      q.clear();
    };
    bool whole_inside = true;
    for (std::size_t i = 0; i + 1 < poly.size(); ++i) {
      Vec a = poly[i], e = poly[i + 1];
      Vec ca = a, ce = e;
      if (!clip_segment(ca, ce, keep)) {
        whole_inside = false;
        end_run();
        continue;
      }
      if (ca.x != a.x || ca.y != a.y || ce.x != e.x || ce.y != e.y) whole_inside = false;
      Vec qa = to_stroke.apply(ca), qe = to_stroke.apply(ce);
      if (!in_stroke_range(qa) || !in_stroke_range(qe)) {
        end_run();
        continue;
      }
      if (q.empty() || q.back().x != qa.x || q.back().y != qa.y) {
        end_run();
        q.push_back(qa);
      }
      q.push_back(qe);
    }
    if (whole_inside && closed && q.size() > 2) {
      q.pop_back();  // the closing point again: stroke it as a closed ring
      stroke_polyline(st, batch, q, true);
      q.clear();
    }
    end_run();
  });
  batch.flush();
}

bool stroke_placed(Context& c, const std::vector<Path>& shapes, const std::vector<Placement>& placements,
                   const Paint& paint) {
  if (c.width == 0 || c.height == 0 || paint.a == 0 || placements.empty()) return true;
  FT_Stroker st = shared_stroker();
  StrokeSpace space;
  if (!st || !stroke_space(c, st, space)) return true;
  // Shapes and placements far from the bitmap take the general road, which clips.
  const Box bitmap = bitmap_box(c);
  const Box near{-kPlacedShape, -kPlacedShape, kPlacedShape, kPlacedShape};
  const Box placeable = bitmap.grown(kSafe * 0.5 - kPlacedShape);
  std::vector<Box> boxes(shapes.size());
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    if (shapes[i].empty()) continue;
    if (!bounds(shapes[i].pts.data(), shapes[i].pts.size(), boxes[i]) || !near.contains(boxes[i])) return false;
  }
  for (const Placement& pl : placements) {
    if (!std::isfinite(pl.offset.x) || !std::isfinite(pl.offset.y)) return false;
    if (!placeable.contains({pl.offset.x, pl.offset.y, pl.offset.x, pl.offset.y})) return false;
  }
  // Each shape is stroked at the device origin, in stroke space without the CTM's translation.
  Affine linear = space.to_stroke;
  linear.tx = linear.ty = 0;
  std::vector<StrokeBatch> held;
  held.reserve(shapes.size());
  for (const Path& shape : shapes) {
    held.emplace_back(c, paint, space.to_device, false);
    bool fits = true;
    for_each_subpath(shape, [&](std::size_t v0, std::size_t v1, std::size_t k0, std::size_t nk, bool closed) {
      if (fits && nk >= 2 && feed_subpath(st, shape, v0, v1, k0, closed, linear)) fits = held.back().take(st);
    });
    if (!fits) return false;
  }
  const Box visible = bitmap.grown(space.reach);
  StrokeBatch batch(c, paint, space.to_device);
  for (const Placement& pl : placements) {
    const Box& b = boxes[pl.shape];
    if (shapes[pl.shape].empty() ||
        !visible.intersects({b.x0 + pl.offset.x, b.y0 + pl.offset.y, b.x1 + pl.offset.x, b.y1 + pl.offset.y}))
      continue;
    Vec d = space.to_stroke.apply(pl.offset);
    batch.append(held[pl.shape], ft_vec(d));
  }
  batch.flush();
  return true;
}

FT_Library library() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) {
      std::printf("FreeType could not be initialised: nothing will be painted\n");
      std::fflush(stdout);
      l = nullptr;
    }
    return l;
  }();
  return lib;
}

}  // namespace host::cg::detail

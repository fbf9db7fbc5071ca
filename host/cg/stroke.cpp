// Strokes of device-space paths through FreeType's stroker: the stroke's outline is made in a
// stroke space near device resolution, then rendered like a fill.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_STROKER_H

#include <algorithm>
#include <cmath>
#include <vector>

#include "host/cg/raster.hpp"

namespace host::cg::detail {

namespace {

constexpr double kMiterLimit = 10.0;
// How far from the origin a shape stroked once and placed many times may reach, in pixels.
constexpr double kPlacedShape = 4096.0;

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
    const std::size_t base_p = points_.size(), base_c = contours_.size();
    points_.resize(base_p + np);
    tags_.resize(base_p + np);
    contours_.resize(base_c + nc);
    // The stroker appends after the points and contours the outline already counts.
    FT_Outline o = outline_over(points_, tags_, contours_);
    o.n_points = short(base_p);
    o.n_contours = short(base_c);
    FT_Stroker_Export(st, &o);
    points_.resize(std::size_t(o.n_points));
    tags_.resize(std::size_t(o.n_points));
    contours_.resize(std::size_t(o.n_contours));
    return true;
  }

  // Adds another batch's outline moved by dq (26.6, stroke space).
  bool append(const StrokeBatch& o, FT_Vector dq) {
    if (!make_room(o.points_.size(), o.contours_.size())) return false;
    const short base = short(points_.size());
    for (const FT_Vector& v : o.points_) points_.push_back({v.x + dq.x, v.y + dq.y});
    tags_.insert(tags_.end(), o.tags_.begin(), o.tags_.end());
    for (short k : o.contours_) contours_.push_back(short(k + base));
    return true;
  }

  void clear() {
    points_.clear();
    tags_.clear();
    contours_.clear();
  }

  void flush() {
    if (points_.empty()) return;
    for (FT_Vector& v : points_) {
      Vec d = to_device_.apply({double(v.x) / 64.0, double(v.y) / 64.0});
      v = {to26_6(d.x), to26_6(d.y)};
    }
    FT_Outline o = outline_over(points_, tags_, contours_);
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
    if (!(small(center_.x - c.x) && small(center_.y - c.y) && small(c.x - v.x) && small(c.y - v.y))) drawn_ = true;
    FT_Stroker_ConicTo(st_, &c, &v);
    center_ = v;
  }
  void cubic(FT_Vector c1, FT_Vector c2, FT_Vector v) {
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
  // A leg under two 1/64 units, which the stroker may skip as empty.
  static bool small(FT_Pos d) { return d > -2 && d < 2; }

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
  double stretch = std::sqrt(to_device.a * to_device.a + to_device.b * to_device.b + to_device.c * to_device.c +
                             to_device.d * to_device.d);
  double reach = width * 0.5 * kMiterLimit * stretch + 2.0;
  if (!(reach < kSafe * 0.5)) return false;
  FT_Stroker_Set(st, FT_Fixed(std::lround(width * 0.5 * 64.0)), ft_cap(c.cap), FT_STROKER_LINEJOIN_MITER_VARIABLE,
                 FT_Fixed(kMiterLimit * 65536.0));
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

}  // namespace host::cg::detail

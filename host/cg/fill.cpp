// Fills of device-space paths (non-zero winding) through FreeType's anti-aliasing rasteriser, and
// of rectangles.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <vector>

#include "host/cg/raster.hpp"

namespace host::cg::detail {

namespace {

// Collects contours in 26.6 and renders them when an outline is full. A contour too long for one
// outline is cut into a fan around its first point, which keeps its winding.
class OutlineBuilder {
public:
  OutlineBuilder(Context& c, const Paint& p) : c_(c), paint_(p) {}

  void begin(Vec p) {
    if (points_.size() + 8 > kMaxPoints) flush();
    first_ = p;
    push(p, FT_CURVE_TAG_ON);
  }
  void line(Vec p) {
    room(1);
    push(p, FT_CURVE_TAG_ON);
  }
  void quad(Vec c, Vec p) {
    room(2);
    push(c, FT_CURVE_TAG_CONIC);
    push(p, FT_CURVE_TAG_ON);
  }
  void cubic(Vec c1, Vec c2, Vec p) {
    room(3);
    push(c1, FT_CURVE_TAG_CUBIC);
    push(c2, FT_CURVE_TAG_CUBIC);
    push(p, FT_CURVE_TAG_ON);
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
    FT_Outline o = outline_over(points_, tags_, contours_);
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
    cover_rect(c, x0, y0, x1, y1, paint);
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

}  // namespace host::cg::detail

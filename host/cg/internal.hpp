// What the parts of the drawing stand-in share: the context record, device-space paths and the
// rasteriser entry points. Not for use outside host/cg.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "host/cg/cg.hpp"

namespace host::cg::detail {

struct Vec {
  double x = 0, y = 0;
};

// The same six fields as AffineTransform, kept in double while the context composes them.
struct Affine {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  Vec apply(Vec p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  // This transform applied first, then outer.
  Affine then(const Affine& o) const {
    return {a * o.a + b * o.c, a * o.b + b * o.d,          c * o.a + d * o.c,
            c * o.b + d * o.d, tx * o.a + ty * o.c + o.tx, tx * o.b + ty * o.d + o.ty};
  }
  double det() const { return a * d - b * c; }
};

enum class Verb : std::uint8_t { move, line, quad, cubic, close };

// A path as verbs and points: move and line take one point, quad two (glyph outlines keep
// their quadratic pieces: stroking them is far cheaper than as cubics), cubic three, close none.
struct Path {
  std::vector<Verb> verbs;
  std::vector<Vec> pts;
  bool has_current = false;
  Vec current, start;

  bool empty() const { return verbs.empty(); }
  void clear() {
    verbs.clear();
    pts.clear();
    has_current = false;
  }
  void move(Vec p) {
    // A move after a move replaces it: a lone point has nothing to draw.
    if (!verbs.empty() && verbs.back() == Verb::move) {
      pts.back() = p;
    } else {
      verbs.push_back(Verb::move);
      pts.push_back(p);
    }
    has_current = true;
    current = start = p;
  }
  // Drawing with no current point is ignored, as the platform does.
  void line(Vec p) {
    if (!has_current) return;
    begin_if_closed();
    verbs.push_back(Verb::line);
    pts.push_back(p);
    current = p;
  }
  void quad(Vec c, Vec p) {
    if (!has_current) return;
    begin_if_closed();
    verbs.push_back(Verb::quad);
    pts.push_back(c);
    pts.push_back(p);
    current = p;
  }
  void cubic(Vec c1, Vec c2, Vec p) {
    if (!has_current) return;
    begin_if_closed();
    verbs.push_back(Verb::cubic);
    pts.push_back(c1);
    pts.push_back(c2);
    pts.push_back(p);
    current = p;
  }
  void close() {
    if (!has_current || verbs.empty() || verbs.back() == Verb::close) return;
    verbs.push_back(Verb::close);
    current = start;
  }

private:
  // Drawing on after a close starts a new subpath at the closed one's start.
  void begin_if_closed() {
    if (verbs.back() == Verb::close) {
      verbs.push_back(Verb::move);
      pts.push_back(start);
    }
  }
};

// A colour as it is composited: premultiplied bytes.
struct Paint {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

enum class Space : std::uint8_t { gray, rgb };

struct ColorState {
  Space space = Space::gray;
  Paint paint;
};

struct Font;

struct Context {
  std::uint8_t* data = nullptr;
  int width = 0, height = 0;
  std::size_t stride = 0;

  Affine ctm;
  ColorState fill, stroke;
  double line_width = 1.0;
  int cap = kCGLineCapButt;
  Path path;

  std::shared_ptr<Font> font;
  double font_size = 0;
  int text_mode = kCGTextFill;
  Affine text_matrix;  // its translation is the text position
  Path text_path;      // reused by every show
};

// The process's FreeType library, made on first use and kept.
struct FT_LibraryRec_* library();

// Rasterisers: the path is in device space. Geometry FreeType cannot hold is clipped or dropped.
void fill_path(Context& c, const Path& p, const Paint& paint);
void stroke_path(Context& c, const Path& p, const Paint& paint);
void fill_rect(Context& c, Vec origin, Vec size, const Paint& paint);

// Copies of shapes: placement i paints shapes[shape] moved by offset (device space).
struct Placement {
  std::size_t shape;
  Vec offset;
};
// Strokes each shape once and paints it at every placement, as stroke_path would paint the whole.
// False, with nothing painted, when some shape or placement is too far out for that; the caller
// then strokes the whole path.
bool stroke_placed(Context& c, const std::vector<Path>& shapes, const std::vector<Placement>& placements,
                   const Paint& paint);

}  // namespace host::cg::detail

namespace host::cg {
struct Context : detail::Context {};
}  // namespace host::cg

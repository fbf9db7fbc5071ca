/*
 * Paints a rounded triangle on an atlas tile and points a face's texture coordinates at a tile.
 * draw_triangle shifts three sides to the tile, trims each by two amounts and lets add_side join
 * them into one closed outline. select_texture paints nothing; it rewrites coordinates in the
 * Icosamodel array.
 */
#include "painting/tiles.hpp"

#include <cmath>

#include "scene/Icosamodel.hpp"

namespace qv {

Segment otrans(double x0, const Segment& s) { return {{s.start.x + x0, s.start.y}, {s.end.x + x0, s.end.y}}; }

Segment trimseg(double f, const Segment& s) {
  const double dx = s.end.x - s.start.x, dy = s.end.y - s.start.y;
  // With f = 0.1 a segment from x = 0 to x = 10 becomes 1 to 9.
  return {{s.start.x + f * dx, s.start.y + f * dy}, {s.start.x + (1.0 - f) * dx, s.start.y + (1.0 - f) * dy}};
}

void add_side(const CgContext::Ctx& c, const Segment& outer_i, const Segment& inner_i, const Segment& inner_j,
              const Segment& outer_j) {
  CgContext::addLineToPoint(c, outer_i.end);
  CgContext::addCurveToPoint(c, inner_i.end, inner_j.start, outer_j.start);
}

void draw_triangle(const CgContext::Ctx& c, double x0) {
  const Point a{face_margin * sin60, face_margin / 2.0};
  const Point b{face_side / 2.0, face_side * sin60 - face_margin};
  const Point cc{face_side - face_margin * sin60, face_margin / 2.0};
  // The sides run head to tail, a to b to cc to a, so each one's end and the next one's start
  // share a corner, as add_side needs.
  const Segment sides[3] = {otrans(x0, {a, b}), otrans(x0, {b, cc}), otrans(x0, {cc, a})};
  Segment outer[3], inner[3];
  for (int i = 0; i < 3; ++i) {
    outer[i] = trimseg(0.1, sides[i]);
    // The smaller trim leaves the inner ends nearer the corner, where they serve as control points
    // that pull the curve towards it.
    inner[i] = trimseg(0.05, sides[i]);
  }
  CgContext::setFillColor(c, tile_color);
  CgContext::fillRect(c, {x0, 0.0, tile_size, tile_size});
  // The current path is empty here: the move begins it, and the last curve ends where it began.
  CgContext::moveToPoint(c, outer[0].start);
  for (int i = 0; i < 3; ++i) {
    // After side 2 comes side 0, which closes the outline.
    int j = (i + 1) % 3;
    add_side(c, outer[i], inner[i], inner[j], outer[j]);
  }
  CgContext::setFillColor(c, triangle_color);
  CgContext::fillPath(c);
}

void select_texture(int face, int tile) {
  const double offset = tile * tile_size / atlas_width;
  const double period = tile_size / atlas_width;
  for (int i = 0; i < 3; ++i) {
    const std::int64_t n = Raw::get(Icosamodel::indices, 3 * std::int64_t(face) + i);
    const double s = Raw::get_float(Icosamodel::tex_coords, 2 * n);
    // The remainder drops the old tile, so repeated calls do not add up: with a period of 0.5, s =
    // 0.75 becomes 0.25 for tile 0 and 0.75 for tile 1.
    Raw::set_float(Icosamodel::tex_coords, 2 * n, offset + std::fmod(s, period));
  }
}

}  // namespace qv

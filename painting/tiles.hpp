// The tile atlas of the icosahedron: a rounded triangle on each 256 x 256 tile, and the choice of
// tile for a face.
#pragma once

#include "painting/CgContext.hpp"

namespace qv {

inline constexpr double tile_size = 256.0;
inline constexpr double atlas_width = 512.0;
inline constexpr double face_side = 189.0;
inline constexpr double sin60 = 0.8660254037844386;  // sqrt(3) / 2
inline constexpr double face_height = 164.0;         // floor(face_side * sin60 + 0.5)
inline constexpr double face_margin = 20.0;
inline constexpr Color tile_color{0.153, 0.263, 0.733, 1.0};
inline constexpr Color triangle_color{0.125, 0.196, 0.918, 1.0};

struct Segment {
  Point start, end;
  friend bool operator==(const Segment&, const Segment&) = default;
};

// The segment moved right by x0.
Segment otrans(double x0, const Segment& s);
// The segment with the fraction f cut off at each end.
Segment trimseg(double f, const Segment& s);
// A line to the end of outer i, then a curve through the inner ends to the start of outer j.
void add_side(const CgContext::Ctx& c, const Segment& outer_i, const Segment& inner_i, const Segment& inner_j,
              const Segment& outer_j);
// Paints the tile whose left edge is at x0: the square, then the rounded triangle.
void draw_triangle(const CgContext::Ctx& c, double x0);
// Makes face (0..19) show tile (0 or 1) by moving the s coordinates of its three records.
void select_texture(int face, int tile);

}  // namespace qv

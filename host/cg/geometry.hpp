// Value types of the drawing stand-in, in its own single-precision CGFloat.
#pragma once

namespace host::cg {

using CGFloat = float;

struct Point {
  CGFloat x = 0, y = 0;
};

struct Size {
  CGFloat width = 0, height = 0;
};

struct Rect {
  Point origin;
  Size size;
};

// x' = a x + c y + tx, y' = b x + d y + ty.
struct AffineTransform {
  CGFloat a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
};

}  // namespace host::cg

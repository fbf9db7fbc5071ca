// Paints the application's icon from the emblem's own outline: the psi, light on the emblem's
// reddish-brown ground, on a rounded square with transparent corners and a margin. Writes
// DIR/quorvelle-<n>.png for each asked size and DIR/quorvelle.svg, the scalable one.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bitmap_png.hpp"
#include "painting/Bzpdata.hpp"
#include "painting/CgContext.hpp"
#include "painting/emblem.hpp"
#include "platform/shell/boundary.hpp"

namespace {

constexpr int kMaxSide = 1024;
// The letter stands out from the ground as a sign must at 16 pixels; the ground is the emblem's.
constexpr qv::Color kLetter{0.992, 0.957, 0.902, 1.0};
constexpr qv::Color kGround = qv::psi_background_color;

// Where the parts go on an icon of side n, y growing downward.
struct Layout {
  qv::Rect shape;   // the rounded square
  double radius;    // of its corners
  qv::Rect letter;  // the box the psi is fitted into
};

// The margin is whole pixels, so that the square's sides fall on pixel edges at every size.
Layout layout(double n, bool whole_pixels) {
  const double margin = whole_pixels ? std::max(1.0, std::round(n / 16.0)) : n / 16.0;
  const double side = n - 2.0 * margin;
  // Small icons give the letter more of the square: every pixel of its strokes counts.
  const double inset = side * (n < 48 ? 0.1 : 0.17);
  return {
      {margin, margin, side, side}, side * 0.2, {margin + inset, margin + inset, side - 2 * inset, side - 2 * inset}};
}

// The rounded square as four sides and four quarter circles (cubic approximations).
qv::Bzpdata::Path rounded_square(const qv::Rect& r, double radius) {
  using qv::Bzpdata::Element;
  using qv::Bzpdata::Kind;
  constexpr double kArc = 0.5523;  // a quarter circle's control distance, per radius
  const double x0 = r.x, y0 = r.y, x1 = r.x + r.width, y1 = r.y + r.height, c = radius * (1 - kArc);
  return {
      {Kind::BeginPath, {}},
      {Kind::MoveTo, {{x0 + radius, y0}}},
      {Kind::LineTo, {{x1 - radius, y0}}},
      {Kind::CurveTo, {{x1 - c, y0}, {x1, y0 + c}, {x1, y0 + radius}}},
      {Kind::LineTo, {{x1, y1 - radius}}},
      {Kind::CurveTo, {{x1, y1 - c}, {x1 - c, y1}, {x1 - radius, y1}}},
      {Kind::LineTo, {{x0 + radius, y1}}},
      {Kind::CurveTo, {{x0 + c, y1}, {x0, y1 - c}, {x0, y1 - radius}}},
      {Kind::LineTo, {{x0, y0 + radius}}},
      {Kind::CurveTo, {{x0, y0 + c}, {x0 + c, y0}, {x0 + radius, y0}}},
      {Kind::ClosePath, {}},
  };
}

void paint_png(int n, const std::string& path, int& status) {
  qv::CgContext::Ctx ctx = qv::CgContext::create(n, n);
  std::memset(qv::CgContext::getData(ctx).data(), 0, static_cast<std::size_t>(n) * static_cast<std::size_t>(n) * 4);
  // The context's y grows upward and a picture file is read top row first: the layout's y is
  // turned here, so that the letter stands upright in the file.
  qv::CgContext::translateCTM(ctx, 0.0, n);
  qv::CgContext::scaleCTM(ctx, 1.0, -1.0);
  const Layout l = layout(n, true);
  for (const auto& e : rounded_square(l.shape, l.radius)) qv::drawit(ctx, e);
  qv::CgContext::setFillColor(ctx, kGround);
  qv::CgContext::fillPath(ctx);
  const qv::Bzpdata::Path letter = qv::Bzpdata::bzp_scale(qv::Bzpdata::psi_path, l.letter);
  for (const auto& e : letter) qv::drawit(ctx, e);
  qv::CgContext::setFillColor(ctx, kLetter);
  qv::CgContext::fillPath(ctx);
  // Below 48 pixels the strokes are thinner than two pixels: an outline in the letter's colour
  // thickens them to stay readable.
  if (n < 48) {
    for (const auto& e : letter) qv::drawit(ctx, e);
    qv::CgContext::setStrokeColor(ctx, kLetter);
    qv::CgContext::setLineWidth(ctx, n < 24 ? 0.6 : 0.4);
    qv::CgContext::strokePath(ctx);
  }
  std::string error;
  if (!qvtools::write_bitmap_png(path, qv::CgContext::getData(ctx), n, n, &error)) {
    std::fprintf(stderr, "paint_icons: cannot write %s\n", error.c_str());
    status = 1;
  }
  qv::CgContext::release(ctx);
}

std::string svg_color(qv::Color c) {
  char s[8];
  std::snprintf(s, sizeof s, "#%02x%02x%02x", static_cast<unsigned>(std::lround(c.r * 255)),
                static_cast<unsigned>(std::lround(c.g * 255)), static_cast<unsigned>(std::lround(c.b * 255)));
  return s;
}

// A path's elements as SVG path data.
std::string svg_path(const qv::Bzpdata::Path& path) {
  using qv::Bzpdata::Kind;
  std::string d;
  char buf[96];
  auto point = [&](qv::Point p) {
    std::snprintf(buf, sizeof buf, "%.3f %.3f", p.x, p.y);
    return std::string(buf);
  };
  for (const auto& e : path) {
    switch (e.kind) {
      case Kind::BeginPath: break;
      // Appended piece by piece: "M" + string trips a false -Werror=restrict in GCC 12's release builds.
      case Kind::MoveTo: d.append("M").append(point(e.p[0])); break;
      case Kind::LineTo: d.append("L").append(point(e.p[0])); break;
      case Kind::CurveTo:
        d.append("C").append(point(e.p[0])).append(" ").append(point(e.p[1])).append(" ").append(point(e.p[2]));
        break;
      case Kind::ClosePath: d += "Z"; break;
    }
  }
  return d;
}

void write_svg(const std::string& path, int& status) {
  constexpr double kSide = 256.0;
  const Layout l = layout(kSide, false);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 256 256\">\n"
      << "  <path fill=\"" << svg_color(kGround) << "\" d=\"" << svg_path(rounded_square(l.shape, l.radius)) << "\"/>\n"
      << "  <path fill=\"" << svg_color(kLetter) << "\" d=\""
      << svg_path(qv::Bzpdata::bzp_scale(qv::Bzpdata::psi_path, l.letter)) << "\"/>\n"
      << "</svg>\n";
  out.close();
  if (!out) {
    std::fprintf(stderr, "paint_icons: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
    status = 1;
  }
}

// A whole number of pixels in 1..kMaxSide, or 0.
int side_of(const char* text) {
  char* end = nullptr;
  errno = 0;
  const long n = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || n < 1 || n > kMaxSide) return 0;
  return static_cast<int>(n);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s DIR SIZE...\n", argv[0]);
    return 64;
  }
  const std::string dir = argv[1];
  std::vector<int> sides;
  for (int i = 2; i < argc; ++i) {
    const int n = side_of(argv[i]);
    if (n == 0) {
      std::fprintf(stderr, "paint_icons: a size is a whole number of pixels, 1 to %d, got '%s'\n", kMaxSide, argv[i]);
      return 64;
    }
    sides.push_back(n);
  }
  int status = 0;
  qv::callback_boundary([&] {
    for (const int n : sides) paint_png(n, dir + "/quorvelle-" + std::to_string(n) + ".png", status);
    write_svg(dir + "/quorvelle.svg", status);
  });
  return status;
}

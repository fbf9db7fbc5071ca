// Build-time generator: tessellates the Bezier-patch teapot into vertex, normal and strip arrays
// and writes them as constant C++ data for Teapotmodel.
//
//   teapot_gen <patch file> <output .cpp>
//
// Every patch becomes a (divisions + 1)^2 grid of records and one strip per grid row. Patch
// orientation is made consistent across shared edges and then turned outward per connected piece,
// and the result is checked (unit normals, winding agreeing with normals) before anything is written.

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kDivisions = 8;
constexpr int kSide = kDivisions + 1;
// Model units per patch unit.
constexpr double scale = 0.048;

struct Vec {
  double x = 0, y = 0, z = 0;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator*(double s, Vec a) { return {s * a.x, s * a.y, s * a.z}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double norm(Vec a) { return std::sqrt(dot(a, a)); }
Vec unit(Vec a) { return (1.0 / norm(a)) * a; }
bool same(Vec a, Vec b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

using Patch = std::array<Vec, 16>;  // row i (u), column j (v): element 4i + j

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

std::vector<Patch> read_patches(const std::string& path) {
  std::ifstream in(path);
  if (!in) fail("cannot open " + path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    if (line.find_first_not_of(" \t\r") != std::string::npos && line[line.find_first_not_of(" \t")] != '#')
      lines.push_back(line);

  std::size_t at = 0;
  auto header = [&](const char* name) {
    if (at >= lines.size()) fail(std::string("missing section ") + name);
    std::istringstream s(lines[at++]);
    std::string word;
    long n = -1;
    if (!(s >> word >> n) || word != name || n <= 0) fail(std::string("bad section header, expected ") + name);
    if (static_cast<std::size_t>(n) > lines.size() - at) fail(std::string("section ") + name + " is cut short");
    return static_cast<std::size_t>(n);
  };

  std::vector<Vec> points(header("points"));
  for (auto& p : points) {
    std::istringstream s(lines[at++]);
    double x, y, z;
    if (!(s >> x >> y >> z)) fail("bad point line: " + lines[at - 1]);
    // The data's up axis z becomes +y; y goes to -z so that the frame stays right-handed.
    p = {scale * x, scale * z, -scale * y};
  }

  std::vector<Patch> patches(header("patches"));
  for (auto& patch : patches) {
    std::istringstream s(lines[at++]);
    for (auto& cp : patch) {
      long k = 0;
      if (!(s >> k) || k < 1 || static_cast<std::size_t>(k) > points.size()) fail("bad patch line: " + lines[at - 1]);
      cp = points[static_cast<std::size_t>(k - 1)];
    }
  }
  return patches;
}

// Cubic Bernstein basis and its first derivative.
std::array<double, 4> basis(double t) {
  double s = 1 - t;
  return {s * s * s, 3 * t * s * s, 3 * t * t * s, t * t * t};
}
std::array<double, 4> dbasis(double t) {
  double s = 1 - t;
  return {-3 * s * s, 3 * s * s - 6 * t * s, 6 * t * s - 3 * t * t, 3 * t * t};
}

// Position and partial derivatives; order selects the basis (0) or its derivative (1) per parameter.
Vec eval(const Patch& p, double u, double v, int du, int dv) {
  auto bu = du ? dbasis(u) : basis(u);
  auto bv = dv ? dbasis(v) : basis(v);
  Vec r;
  for (std::size_t i = 0; i < 4; ++i)
    for (std::size_t j = 0; j < 4; ++j) r = r + (bu[i] * bv[j]) * p[4 * i + j];
  return r;
}

// Pu x Pv, or where one derivative vanishes (a patch edge collapsed to a point), its limit.
Vec param_normal(const Patch& p, double u, double v) {
  Vec pu = eval(p, u, v, 1, 0), pv = eval(p, u, v, 0, 1);
  Vec n = cross(pu, pv);
  double size = norm(pu) + norm(pv);
  if (norm(n) > 1e-9 * size * size) return n;

  // The sign comes from a point just inside the patch, the direction from the limit there.
  const double eps = 1e-4;
  double ui = u < 0.5 ? u + eps : u - eps, vi = v < 0.5 ? v + eps : v - eps;
  Vec inside = cross(eval(p, ui, vi, 1, 0), eval(p, ui, vi, 0, 1));
  Vec puv = eval(p, u, v, 1, 1);
  Vec limit = norm(pv) < norm(pu) ? cross(pu, puv) : cross(puv, pv);
  if (norm(limit) < 1e-9 * size * size) return inside;
  return dot(limit, inside) < 0 ? -1.0 * limit : limit;
}

// Boundary control points of a patch, counter-clockwise in (u, v).
std::array<std::array<Vec, 4>, 4> boundary(const Patch& p) {
  std::array<std::array<Vec, 4>, 4> e;
  for (std::size_t k = 0; k < 4; ++k) {
    e[0][k] = p[4 * k];            // v = 0, u rising
    e[1][k] = p[12 + k];           // u = 1, v rising
    e[2][k] = p[4 * (3 - k) + 3];  // v = 1, u falling
    e[3][k] = p[3 - k];            // u = 0, v falling
  }
  return e;
}

// +1 where a patch's outward side is Pu x Pv, -1 where it is the other side.
std::vector<int> orient(const std::vector<Patch>& patches) {
  const std::size_t n = patches.size();
  // Neighbours across shared edges: same direction along the edge means opposite orientations.
  std::vector<std::vector<std::pair<std::size_t, int>>> links(n);
  for (std::size_t a = 0; a < n; ++a)
    for (std::size_t b = a + 1; b < n; ++b)
      for (const auto& ea : boundary(patches[a]))
        for (const auto& eb : boundary(patches[b])) {
          if (same(ea[0], ea[3]) && same(ea[1], ea[2]) && same(ea[0], ea[1])) continue;
          bool forward = true, backward = true;
          for (std::size_t k = 0; k < 4; ++k) {
            forward = forward && same(ea[k], eb[k]);
            backward = backward && same(ea[k], eb[3 - k]);
          }
          if (forward || backward) {
            links[a].push_back({b, forward ? -1 : 1});
            links[b].push_back({a, forward ? -1 : 1});
          }
        }

  std::vector<int> sign(n, 0);
  for (std::size_t seed = 0; seed < n; ++seed) {
    if (sign[seed]) continue;
    std::vector<std::size_t> piece{seed};
    sign[seed] = 1;
    for (std::size_t k = 0; k < piece.size(); ++k)
      for (auto [m, rel] : links[piece[k]]) {
        int want = sign[piece[k]] * rel;
        if (!sign[m]) {
          sign[m] = want;
          piece.push_back(m);
        } else if (sign[m] != want) {
          fail("patches cannot be oriented consistently");
        }
      }

    // Outward for a piece (a shell with small openings, a tube, or a dome) is the side on which
    // the flux of (x - c) is positive, c the piece's mean point, here sampled over the patches.
    Vec c;
    int count = 0;
    for (auto k : piece)
      for (int i = 0; i < kSide; ++i)
        for (int j = 0; j < kSide; ++j, ++count)
          c = c + eval(patches[k], double(i) / kDivisions, double(j) / kDivisions, 0, 0);
    c = (1.0 / count) * c;
    double flux = 0;
    const int q = 16;
    for (auto k : piece)
      for (int i = 0; i < q; ++i)
        for (int j = 0; j < q; ++j) {
          double u = (i + 0.5) / q, v = (j + 0.5) / q;
          flux += sign[k] * dot(eval(patches[k], u, v, 0, 0) - c,
                                cross(eval(patches[k], u, v, 1, 0), eval(patches[k], u, v, 0, 1)));
        }
    if (flux < 0)
      for (auto k : piece) sign[k] = -sign[k];
  }
  return sign;
}

struct Mesh {
  std::vector<Vec> position, normal;
  std::vector<std::int64_t> strips;
};

Mesh tessellate(const std::vector<Patch>& patches) {
  const auto sign = orient(patches);
  Mesh m;
  for (std::size_t k = 0; k < patches.size(); ++k) {
    const auto first = static_cast<std::int64_t>(m.position.size());
    for (int i = 0; i < kSide; ++i)
      for (int j = 0; j < kSide; ++j) {
        double u = double(i) / kDivisions, v = double(j) / kDivisions;
        m.position.push_back(eval(patches[k], u, v, 0, 0));
        m.normal.push_back(unit(sign[k] * param_normal(patches[k], u, v)));
      }
    // Row i to row i + 1 first: the strip's first triangle turns from Pu to Pv.
    for (int i = 0; i < kDivisions; ++i) {
      m.strips.push_back(2 * kSide);
      int lo = sign[k] > 0 ? i : i + 1, hi = sign[k] > 0 ? i + 1 : i;
      for (int j = 0; j < kSide; ++j) {
        m.strips.push_back(first + lo * kSide + j);
        m.strips.push_back(first + hi * kSide + j);
      }
    }
  }
  if (m.position.size() > 65536) fail("too many records for ushort strips");
  return m;
}

float narrow(double v) { return static_cast<float>(v); }

// Refuses to write a mesh whose normals or winding are not what the scene relies on.
void check(const Mesh& m) {
  for (const auto& n : m.normal) {
    Vec f{narrow(n.x), narrow(n.y), narrow(n.z)};
    if (!std::isfinite(f.x) || !std::isfinite(f.y) || !std::isfinite(f.z) || std::fabs(norm(f) - 1) > 1e-5)
      fail("normal not a finite unit vector");
  }
  std::vector<bool> used(m.position.size(), false);
  for (std::size_t p = 0; p < m.strips.size(); p += static_cast<std::size_t>(m.strips[p]) + 1) {
    const auto count = static_cast<std::size_t>(m.strips[p]);
    for (std::size_t t = 0; t + 2 < count; ++t) {
      std::array<std::size_t, 3> r{static_cast<std::size_t>(m.strips[p + 1 + t]),
                                   static_cast<std::size_t>(m.strips[p + 2 + t]),
                                   static_cast<std::size_t>(m.strips[p + 3 + t])};
      if (t % 2) std::swap(r[0], r[1]);
      Vec face = cross(m.position[r[1]] - m.position[r[0]], m.position[r[2]] - m.position[r[0]]);
      if (norm(face) < 1e-12) continue;  // collapsed at a pole
      for (auto i : r)
        if (dot(face, m.normal[i]) <= 0) fail("winding disagrees with a normal");
    }
    for (std::size_t t = 0; t < count; ++t) used[static_cast<std::size_t>(m.strips[p + 1 + t])] = true;
  }
  for (bool u : used)
    if (!u) fail("record used by no strip");
}

void write(const Mesh& m, const std::string& path) {
  const std::string tmp = path + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "w");
  if (!f) fail("cannot write " + tmp);
  std::fprintf(f,
               "// Generated by tools/teapot_gen from resources/teapot-patches.txt; do not edit.\n"
               "#include \"scene/Teapotmodel.hpp\"\n\nnamespace {\n\n");
  auto floats = [&](const char* name, const std::vector<Vec>& v) {
    std::fprintf(f, "constexpr double %s[%zu] = {\n", name, 3 * v.size());
    for (const auto& p : v)
      std::fprintf(f, "  %.9g, %.9g, %.9g,\n", double{narrow(p.x)}, double{narrow(p.y)}, double{narrow(p.z)});
    std::fprintf(f, "};\n\n");
  };
  floats("vertex_data", m.position);
  floats("normal_data", m.normal);
  std::fprintf(f, "constexpr std::int64_t strip_data[%zu] = {\n", m.strips.size());
  for (std::size_t p = 0; p < m.strips.size(); p += static_cast<std::size_t>(m.strips[p]) + 1) {
    std::fprintf(f, " ");
    for (std::size_t t = 0; t <= static_cast<std::size_t>(m.strips[p]); ++t)
      std::fprintf(f, " %lld,", static_cast<long long>(m.strips[p + t]));
    std::fprintf(f, "\n");
  }
  std::fprintf(f,
               "};\n\n}  // namespace\n\nnamespace qv::Teapotmodel::data {\n"
               "std::span<const double> vertices() { return vertex_data; }\n"
               "std::span<const double> normals() { return normal_data; }\n"
               "std::span<const std::int64_t> strips() { return strip_data; }\n"
               "}  // namespace qv::Teapotmodel::data\n");
  if (std::fclose(f) != 0) fail("cannot write " + tmp);
  // Replaced in one step, so that an interrupted build never leaves half a file behind.
  if (std::rename(tmp.c_str(), path.c_str()) != 0) fail("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: teapot_gen <patch file> <output .cpp>\n");
    return 2;
  }
  try {
    Mesh m = tessellate(read_patches(argv[1]));
    check(m);
    write(m, argv[2]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "teapot_gen: %s\n", e.what());
    return 1;
  }
  return 0;
}

// Compositing: FreeType's coverage spans and whole-pixel rectangles painted source-over into the
// premultiplied RGBA bitmap.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "host/cg/raster.hpp"

namespace host::cg::detail {

namespace {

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
    std::ptrdiff_t i = 0;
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

}  // namespace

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

void cover_rect(Context& c, int x0, int y0, int x1, int y1, const Paint& paint) {
  for (int y = y0; y < y1; ++y) {
    std::uint8_t* row = c.data + std::size_t(c.height - 1 - y) * c.stride;
    blend_run(row + 4 * std::size_t(x0), x1 - x0, paint, 255);
  }
}

}  // namespace host::cg::detail

/*
 * Copies doubles into a temporary float buffer, and draws the teapot by stepping through its
 * length-prefixed strips.
 */
#include "scene/models.hpp"

#include "graphics/GlArray.hpp"
#include "scene/Teapotmodel.hpp"

namespace qv {

Raw::Buffer create(std::span<const double> a) {
  Raw::Buffer b = Raw::alloc_static(Raw::Kind::Float, static_cast<std::int64_t>(a.size()));
  for (std::size_t i = 0; i < a.size(); ++i) Raw::set_float(b, static_cast<std::int64_t>(i), a[i]);
  return b;
}

void drawelems(std::int64_t start) {
  const Raw::Buffer& strips = Teapotmodel::strips;
  const std::int64_t end = Raw::length(strips);
  std::int64_t p = start;
  while (p < end) {
    // With data 3, a, b, c, 4 and so on, p = 0 reads n = 3, draws elements 1 to 3 and moves p to
    // 4, the next count.
    const std::int64_t n = Raw::get(strips, p);
    // A view into the one index buffer: nothing is copied per strip.
    GlArray::draw_elements(Tag::triangle_strip, static_cast<int>(n), Raw::sub(strips, p + 1, n));
    p += n + 1;
  }
}

}  // namespace qv

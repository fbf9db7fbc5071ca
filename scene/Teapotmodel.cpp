/*
 * Copies the generated teapot arrays into static buffers once, narrowing the doubles to Float and
 * the strip data to ushort.
 */
#include "scene/Teapotmodel.hpp"

namespace qv::Teapotmodel {

Raw::Buffer vertices;
Raw::Buffer normals;
Raw::Buffer strips;

Raw::Buffer of_float_array_static(Raw::Kind k, std::span<const double> a) {
  Raw::Buffer b = Raw::alloc_static(k, static_cast<std::int64_t>(a.size()));
  Raw::write_float(b, 0, a);
  return b;
}

Raw::Buffer of_array_static(Raw::Kind k, std::span<const std::int64_t> a) {
  Raw::Buffer b = Raw::alloc_static(k, static_cast<std::int64_t>(a.size()));
  Raw::write(b, 0, a);
  return b;
}

void init() {
  static bool built = false;
  if (built) return;
  vertices = of_float_array_static(Raw::Kind::Float, data::vertices());
  normals = of_float_array_static(Raw::Kind::Float, data::normals());
  // Strip lengths and record numbers share this buffer, so both must fit in a ushort.
  strips = of_array_static(Raw::Kind::ushort, data::strips());
  // Set only after all three buffers exist, so a failed build can be repeated.
  built = true;
}

}  // namespace qv::Teapotmodel

#include "scene/models.hpp"

namespace qv {

Raw::Buffer create(std::span<const double> a) {
  Raw::Buffer b = Raw::alloc_static(Raw::Kind::Float, static_cast<std::int64_t>(a.size()));
  for (std::size_t i = 0; i < a.size(); ++i) Raw::set_float(b, static_cast<std::int64_t>(i), a[i]);
  return b;
}

}  // namespace qv

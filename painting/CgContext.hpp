// The bitmap drawing context: RGBA pixel memory paired with the native context that paints it.
#pragma once

#include <cstdint>

#include "graphics/Raw.hpp"

namespace qv::CgContext {

struct Ctx {
  Raw::Buffer data;             // width x height x 4 bytes, static
  std::uintptr_t native = 0;    // the native bitmap context
};

}  // namespace qv::CgContext

// Symbolic GL names. The full list and its translation belong to the GL wrapper (graphics/Gl*.hpp).
#pragma once

#include <cstdint>

namespace qv {
enum class Tag : std::uint16_t;
}

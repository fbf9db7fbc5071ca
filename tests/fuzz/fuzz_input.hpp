// Reads typed values off a fuzzer's input; past its end every value reads as zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qvfuzz {

struct Input {
  const std::uint8_t* p;
  std::size_t n;
  template <class T>
  T take() {
    T v{};
    std::size_t k = n < sizeof v ? n : sizeof v;
    std::memcpy(&v, p, k);
    p += k;
    n -= k;
    return v;
  }
};

}  // namespace qvfuzz

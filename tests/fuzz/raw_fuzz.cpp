// Raw buffer operations with arbitrary kinds, positions and lengths: every call either
// succeeds within the buffer or raises its error; nothing reads or writes outside.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "graphics/Raw.hpp"
#include "graphics/errors.hpp"

using namespace qv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  std::vector<Raw::Buffer> bufs;
  bufs.push_back(Raw::alloc(Raw::Kind::Int, 8));
  bufs.push_back(Raw::alloc_static(Raw::Kind::Double, 5));
  bufs.push_back(Raw::alloc(Raw::Kind::ubyte, 3));
  while (in.remaining_bytes() > 0 && bufs.size() < 64) {
    auto op = in.ConsumeIntegralInRange(0, 15);
    Raw::Buffer& b = bufs[in.ConsumeIntegralInRange<std::size_t>(0, bufs.size() - 1)];
    // Positions and lengths mostly small, sometimes extreme.
    auto pos = in.ConsumeIntegral<std::int64_t>();
    auto len = in.ConsumeIntegral<std::int64_t>();
    if (in.ConsumeBool()) {
      pos %= 32;
      len %= 32;
    }
    try {
      switch (op) {
        case 0: Raw::get(b, pos); break;
        case 1: Raw::set(b, pos, len); break;
        case 2: Raw::get_float(b, pos); break;
        case 3: Raw::set_float(b, pos, static_cast<double>(len)); break;
        case 4: Raw::read(b, pos, len % 4096); break;
        case 5: Raw::write(b, pos, std::vector<std::int64_t>(static_cast<std::size_t>(len & 63), 7)); break;
        case 6: Raw::read_string(b, pos, len % 4096); break;
        case 7: Raw::write_string(b, pos, std::string(static_cast<std::size_t>(len & 63), 'x')); break;
        case 8: bufs.push_back(Raw::sub(b, pos, len)); break;
        case 9: bufs.push_back(Raw::cast(b, static_cast<Raw::Kind>(static_cast<std::uint64_t>(len) % 11))); break;
        case 10: {
          // Views of static storage outlive a free by design; free only when none exist.
          bool shared = false;
          for (const auto& o : bufs) shared |= (&o != &b && o.base() == b.base() && o.base() != nullptr);
          if (!shared) Raw::free_static(b);
          break;
        }
        case 11:
          bufs.push_back(Raw::alloc(static_cast<Raw::Kind>(static_cast<std::uint64_t>(pos) % 11), len % 256));
          break;
        case 12: Raw::get_hi(b, pos); break;
        case 13: Raw::set_lo(b, pos, len); break;
        case 14: Raw::read_float(b, pos, len % 4096); break;
        case 15: Raw::get_long(b, pos); break;
      }
    } catch (const Error&) {
      // Refused operations are the expected outcome for most inputs.
    }
  }
  // Views made of the static buffer after it was freed must not be touched again.
  for (auto& b : bufs) {
    if (b.is_static()) {
      try {
        Raw::free_static(b);
      } catch (const Error&) {
      }
    }
  }
  return 0;
}

// showText with arbitrary bytes, counts, modes, text matrices and positions.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "graphics/errors.hpp"
#include "painting/CgContext.hpp"

using namespace qv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static CgContext::Ctx ctx = [] {
    CgContext::Ctx c = CgContext::create(64, 32);
    CgContext::selectFont(c, "Verdana", 16.0);
    return c;
  }();
  if (size < 20) return 0;
  std::int32_t count;
  std::memcpy(&count, data, 4);
  std::int16_t m[6];
  std::memcpy(m, data + 4, sizeof m);
  int mode = data[16] % 6 - 1;  // includes values outside the four modes
  std::string text(reinterpret_cast<const char*>(data + 20), size - 20);
  CgContext::setTextMatrix(ctx, {m[0] / 256.0, m[1] / 256.0, m[2] / 256.0, m[3] / 256.0, m[4] / 4.0, m[5] / 4.0});
  CgContext::setTextPosition(ctx, {static_cast<double>(data[17]) - 64.0, static_cast<double>(data[18]) - 64.0});
  CgContext::setTextDrawingMode(ctx, mode);
  try {
    CgContext::showText(ctx, text, data[19] & 1 ? count : static_cast<std::int64_t>(text.size()));
  } catch (const Invalid_argument&) {
    // A count outside the string is refused.
  }
  return 0;
}

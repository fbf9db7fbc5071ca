// showText with arbitrary bytes, counts, modes, text matrices and positions.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "graphics/errors.hpp"
#include "painting/CgContext.hpp"

using namespace qv;

// Shows part of the input as text in one small bitmap that lives as long as the process. The
// context and its font are set up at the first input only, while matrix, position and mode are set
// again for each input before the text is shown. An exception other than Invalid_argument escapes
// and ends the run.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static CgContext::Ctx ctx = [] {
    CgContext::Ctx c = CgContext::create(64, 32);
    CgContext::selectFont(c, "Verdana", 16.0);
    return c;
  }();
  FuzzedDataProvider in(data, size);
  const auto count = in.ConsumeIntegral<std::int32_t>();
  std::int16_t m[6];
  for (std::int16_t& v : m) v = in.ConsumeIntegral<std::int16_t>();
  const int mode = in.ConsumeIntegralInRange(-1, 4);  // includes values outside the four modes
  const double x = in.ConsumeIntegralInRange(-64, 191), y = in.ConsumeIntegralInRange(-64, 191);
  const bool given_count = in.ConsumeBool();
  const std::string text = in.ConsumeRemainingBytesAsString();
  // The first four entries are in steps of 1/256, so 256 gives 1.0; the last two are in quarters,
  // so 6 gives 1.5.
  CgContext::setTextMatrix(ctx, {m[0] / 256.0, m[1] / 256.0, m[2] / 256.0, m[3] / 256.0, m[4] / 4.0, m[5] / 4.0});
  CgContext::setTextPosition(ctx, {x, y});
  CgContext::setTextDrawingMode(ctx, mode);
  try {
    CgContext::showText(ctx, text, given_count ? count : static_cast<std::int64_t>(text.size()));
  } catch (const Invalid_argument&) {
    // A count outside the string is refused.
  }
  return 0;
}

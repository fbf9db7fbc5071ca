// Path filling and stroking in a small bitmap context with arbitrary, huge and non-finite
// coordinates and transforms: no crash, no sanitizer report, no hang.
#include <fuzzer/FuzzedDataProvider.h>

#include <bit>
#include <cstddef>
#include <cstdint>

#include "graphics/errors.hpp"
#include "painting/CgContext.hpp"

using namespace qv;

namespace {

// Mostly coordinates near the bitmap, sometimes any double at all (huge, infinite, NaN): the bits
// are taken as they come, since the provider's own doubles are always finite.
struct Input : FuzzedDataProvider {
  using FuzzedDataProvider::FuzzedDataProvider;
  double coord() {
    if (ConsumeBool()) return std::bit_cast<double>(ConsumeIntegral<std::uint64_t>());
    return static_cast<double>(ConsumeIntegral<std::int16_t>()) / 64.0;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static CgContext::Ctx ctx = CgContext::create(64, 32);
  Input in(data, size);
  int ops = 0;
  while (in.remaining_bytes() > 0 && ops++ < 200) {
    switch (in.ConsumeIntegralInRange(0, 11)) {
      case 0: CgContext::moveToPoint(ctx, {in.coord(), in.coord()}); break;
      case 1: CgContext::addLineToPoint(ctx, {in.coord(), in.coord()}); break;
      case 2:
        CgContext::addCurveToPoint(ctx, {in.coord(), in.coord()}, {in.coord(), in.coord()}, {in.coord(), in.coord()});
        break;
      case 3: CgContext::closePath(ctx); break;
      case 4: CgContext::fillPath(ctx); break;
      case 5: CgContext::strokePath(ctx); break;
      case 6: CgContext::fillRect(ctx, {in.coord(), in.coord(), in.coord(), in.coord()}); break;
      case 7: CgContext::setLineWidth(ctx, in.coord()); break;
      case 8: CgContext::setLineCap(ctx, in.ConsumeIntegral<std::int8_t>()); break;
      case 9: CgContext::scaleCTM(ctx, in.coord(), in.coord()); break;
      case 10: CgContext::translateCTM(ctx, in.coord(), in.coord()); break;
      case 11: CgContext::beginPath(ctx); break;
    }
  }
  // Leave the context as every input starts: identity transform, empty path.
  CgContext::beginPath(ctx);
  CgContext::release(ctx);
  ctx = CgContext::create(64, 32);
  return 0;
}

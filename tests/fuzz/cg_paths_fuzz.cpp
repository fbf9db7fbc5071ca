// Path filling and stroking in a small bitmap context with arbitrary, huge and non-finite
// coordinates and transforms: no crash, no sanitizer report, no hang.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz_input.hpp"
#include "graphics/errors.hpp"
#include "painting/CgContext.hpp"

using namespace qv;

namespace {

// Mostly coordinates near the bitmap, sometimes any double at all (huge, infinite, NaN).
struct Input : qvfuzz::Input {
  double coord() {
    std::uint8_t mode = take<std::uint8_t>();
    if (mode & 1) return take<double>();
    return static_cast<double>(take<std::int16_t>()) / 64.0;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static CgContext::Ctx ctx = CgContext::create(64, 32);
  Input in{{data, size}};
  int ops = 0;
  while (in.n > 0 && ops++ < 200) {
    switch (in.take<std::uint8_t>() % 12) {
      case 0: CgContext::moveToPoint(ctx, {in.coord(), in.coord()}); break;
      case 1: CgContext::addLineToPoint(ctx, {in.coord(), in.coord()}); break;
      case 2:
        CgContext::addCurveToPoint(ctx, {in.coord(), in.coord()}, {in.coord(), in.coord()},
                                   {in.coord(), in.coord()});
        break;
      case 3: CgContext::closePath(ctx); break;
      case 4: CgContext::fillPath(ctx); break;
      case 5: CgContext::strokePath(ctx); break;
      case 6: CgContext::fillRect(ctx, {in.coord(), in.coord(), in.coord(), in.coord()}); break;
      case 7: CgContext::setLineWidth(ctx, in.coord()); break;
      case 8: CgContext::setLineCap(ctx, in.take<std::int8_t>()); break;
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

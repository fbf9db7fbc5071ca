// Value conversions that the native stubs share besides points and rectangles (conversions.hpp):
// four-tuples, selectors, booleans and integers.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "host/runtime/runtime.hpp"

namespace qv {

// A four-tuple of doubles as the logic holds it, in argument order.
using Fourtuple = std::array<double, 4>;

inline Fourtuple Val_fourtuple(double a, double b, double c, double d) { return {a, b, c, d}; }

struct FourDoubles {
  double a, b, c, d;
};
inline FourDoubles Fourtuple_val(const Fourtuple& t) { return {t[0], t[1], t[2], t[3]}; }

// The name with every apostrophe made a colon, registered as a selector: "drawView'" gives drawView:.
host::SEL SEL_val(std::string_view text);

// The platform's BOOL on the 32-bit target: a signed char, YES = 1, NO = 0.
using BOOL = signed char;
constexpr BOOL YES = 1, NO = 0;
inline BOOL Bool_val(bool b) { return b ? YES : NO; }
// Any non-zero BOOL is true.
inline bool Val_bool(BOOL b) { return b != NO; }

// The platform's integers are NSInteger-sized and pass unchanged.
using NSInteger = long;
inline NSInteger Long_val(std::int64_t v) { return static_cast<NSInteger>(v); }
inline std::int64_t Val_long(NSInteger v) { return static_cast<std::int64_t>(v); }

}  // namespace qv

// What the processor offers beyond the baseline the build targets, asked once.
#pragma once

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QV_HAVE_AVX2_PATHS 1
#include <immintrin.h>
#endif

namespace host {

#ifdef QV_HAVE_AVX2_PATHS
// Whether functions built with [[gnu::target("avx2")]] may run here.
inline bool has_avx2() noexcept {
  static const bool yes = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return yes;
}
#endif

}  // namespace host

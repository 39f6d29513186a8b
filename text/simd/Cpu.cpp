/*
 * Asks the processor on the first call and keeps the answer, false where no kernels are compiled.
 */
#include "text/simd/Cpu.h"

namespace dide::simd {

bool HasAvx2() {
#if defined(DIDE_HAVE_AVX2_KERNELS)
  static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                          __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
  return has;
#else
  return false;
#endif
}

}  // namespace dide::simd

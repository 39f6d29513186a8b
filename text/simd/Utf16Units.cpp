// The passes over UTF-16 code units in the best form the processor has.
#include "text/simd/Utf16Units.h"

namespace dide::simd {

UnitScan ScanUnits(const unsigned char* bytes, std::size_t count, bool swap, bool stop_at_nul) {
#if defined(DIDE_HAVE_AVX2_KERNELS)
  if (HasAvx2())
    return ScanUnitsAvx2(bytes, count, swap, stop_at_nul);
#endif
#if defined(__SSE2__)
  return ScanUnitsSse2(bytes, count, swap, stop_at_nul);
#else
  return ScanUnitsScalar(bytes, count, swap, stop_at_nul);
#endif
}

// `out` needs room for `count` units plus, when normalising, the `missing_halves` a scan of them
// gives. A CR LF pair must not be split between two normalising calls: each half would look alone
// and become CR LF, two breaks for one.
char16_t* CopyUnits(const unsigned char* bytes, std::size_t count, char16_t* out, bool swap,
                    bool normalise) {
#if defined(DIDE_HAVE_AVX2_KERNELS)
  if (HasAvx2())
    return CopyUnitsAvx2(bytes, count, out, swap, normalise);
#endif
#if defined(__SSE2__)
  return CopyUnitsSse2(bytes, count, out, swap, normalise);
#else
  return CopyUnitsScalar(bytes, count, out, swap, normalise);
#endif
}

}  // namespace dide::simd

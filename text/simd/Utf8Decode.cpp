// The UTF-8 passes in the best form the processor has.
#include "text/simd/Utf8Decode.h"

namespace dide::simd {

// Sends the scan and the conversion to one of their forms. AVX2 is chosen at run time by HasAvx2,
// so a build with those kernels still runs without it; SSE2 or scalar is settled at compile time.
Utf8Scan ScanUtf8(const unsigned char* bytes, std::size_t size) {
#if defined(DIDE_HAVE_AVX2_KERNELS)
  if (HasAvx2())
    return ScanUtf8Avx2(bytes, size);
#endif
#if defined(__SSE2__)
  return ScanUtf8Sse2(bytes, size);
#else
  return ScanUtf8Scalar(bytes, size);
#endif
}

char16_t* ConvertUtf8(const unsigned char* bytes, std::size_t size, char16_t* out, bool normalise) {
#if defined(DIDE_HAVE_AVX2_KERNELS)
  if (HasAvx2())
    return ConvertUtf8Avx2(bytes, size, out, normalise);
#endif
#if defined(__SSE2__)
  return ConvertUtf8Sse2(bytes, size, out, normalise);
#else
  return ConvertUtf8Scalar(bytes, size, out, normalise);
#endif
}

}  // namespace dide::simd

// The UTF-8 encode in the best form the processor has.
#include "text/simd/Utf8Encode.h"

namespace dide::simd {

// The AVX2 form needs both a build that has it and a processor that passes HasAvx2(), asked on
// every call; SSE2 or scalar is settled at compile time.
Utf8Size SizeAsUtf8(const char16_t* text, std::size_t count) {
#if defined(DIDE_HAVE_AVX2_KERNELS)
  if (HasAvx2())
    return SizeAsUtf8Avx2(text, count);
#endif
#if defined(__SSE2__)
  return SizeAsUtf8Sse2(text, count);
#else
  return SizeAsUtf8Scalar(text, count);
#endif
}

// `out` must already have room for SizeAsUtf8(text, count).bytes, since no capacity is passed
// down.
void EncodeAsUtf8(const char16_t* text, std::size_t count, unsigned char* out) {
#if defined(DIDE_HAVE_AVX2_KERNELS)
  if (HasAvx2())
    return EncodeAsUtf8Avx2(text, count, out);
#endif
#if defined(__SSE2__)
  return EncodeAsUtf8Sse2(text, count, out);
#else
  return EncodeAsUtf8Scalar(text, count, out);
#endif
}

}  // namespace dide::simd

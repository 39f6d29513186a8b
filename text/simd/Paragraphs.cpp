// The U+2029 passes in the best form the processor has.
#include "text/simd/Paragraphs.h"

namespace dide::simd {

ParagraphScan ScanParagraphs(const char16_t* units, std::size_t count) {
#if defined(DIDE_HAVE_AVX2_KERNELS)
  // Asked at run time, before the SSE2 form that the build has settled.
  if (HasAvx2())
    return ScanParagraphsAvx2(units, count);
#endif
#if defined(__SSE2__)
  return ScanParagraphsSse2(units, count);
#else
  return ScanParagraphsScalar(units, count);
#endif
}

// `out` needs `count` plus one unit per separator: 10 units with 3 separators give 13. A U+0000 is
// copied like any other unit.
char16_t* CopyParagraphs(const char16_t* units, std::size_t count, char16_t* out) {
#if defined(DIDE_HAVE_AVX2_KERNELS)
  if (HasAvx2())
    return CopyParagraphsAvx2(units, count, out);
#endif
#if defined(__SSE2__)
  return CopyParagraphsSse2(units, count, out);
#else
  return CopyParagraphsScalar(units, count, out);
#endif
}

}  // namespace dide::simd

#pragma once
// The passes that make a text whose lines end in U+2029 (as Qt's document
// separates them) the program's text: the first counts the separators before
// the first U+0000, the second writes each as CR LF. As with the other
// kernels: a scalar reference, an SSE2 and an AVX2 form, and the best the
// processor has under the plain names.

#include <cstddef>
#include <cstdint>

#include "text/simd/Cpu.h"

namespace dide::simd {

struct ParagraphScan {
  std::size_t separators = 0;  // before the NUL
  std::size_t nul = 0;         // index of the first U+0000, or the count
};

ParagraphScan ScanParagraphs(const char16_t* units, std::size_t count);
inline ParagraphScan ScanParagraphsScalar(const char16_t* units, std::size_t count);
#if defined(__SSE2__)
ParagraphScan ScanParagraphsSse2(const char16_t* units, std::size_t count);
#endif
#if defined(DIDE_HAVE_AVX2_KERNELS)
ParagraphScan ScanParagraphsAvx2(const char16_t* units, std::size_t count);
#endif

// Writes the `count` units, each U+2029 as CR LF; returns the end.
char16_t* CopyParagraphs(const char16_t* units, std::size_t count, char16_t* out);
inline char16_t* CopyParagraphsScalar(const char16_t* units, std::size_t count, char16_t* out);
#if defined(__SSE2__)
char16_t* CopyParagraphsSse2(const char16_t* units, std::size_t count, char16_t* out);
#endif
#if defined(DIDE_HAVE_AVX2_KERNELS)
char16_t* CopyParagraphsAvx2(const char16_t* units, std::size_t count, char16_t* out);
#endif

// Parts the fast forms share with the scalar one.
namespace scalar {

// The units of a block of the fast forms.
constexpr std::size_t kParagraphBlock = 64;

// Continues a scan over units [begin, count) with `separators` counted so far.
ParagraphScan ScanParagraphsFrom(const char16_t* units, std::size_t begin, std::size_t count,
                                 std::size_t separators);
// Copies units [begin, count), each U+2029 as CR LF; returns the end.
char16_t* CopyParagraphsFrom(const char16_t* units, std::size_t begin, std::size_t count,
                             char16_t* out);
// Copies the block of kParagraphBlock units whose separators are `separators`
// (bit i: unit i); returns the end.
char16_t* CopyParagraphBlock(const char16_t* p, std::uint64_t separators, char16_t* out);

}  // namespace scalar

// The scalar reference over a whole input: the parts above, which the fast
// forms run for what does not fill a vector, over all of it. Inline, so
// that only what calls it carries it: the tests, and a build without SSE2.
inline ParagraphScan ScanParagraphsScalar(const char16_t* units, std::size_t count) {
  return scalar::ScanParagraphsFrom(units, 0, count, 0);
}

inline char16_t* CopyParagraphsScalar(const char16_t* units, std::size_t count, char16_t* out) {
  return scalar::CopyParagraphsFrom(units, 0, count, out);
}

}  // namespace dide::simd

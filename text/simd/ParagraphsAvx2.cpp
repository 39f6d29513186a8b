// The AVX2 form of the U+2029 passes, as the SSE2 one with twice the width.
#include "text/simd/Paragraphs.h"

#if defined(DIDE_HAVE_AVX2_KERNELS)
#include <immintrin.h>

#include <bit>
#include <cstdint>

#include "text/Characters.h"

namespace dide::simd {
namespace {

constexpr auto kSeparator = static_cast<std::int16_t>(kParagraphSeparator);

// Bit i of the result is set where unit i of the 64 at `p` equals `value`.
DIDE_AVX2 inline std::uint64_t EqualAvx2(const char16_t* p, std::int16_t value) {
  const __m256i v = _mm256_set1_epi16(value);
  std::uint64_t mask = 0;
  for (int k = 0; k < 2; ++k) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * k));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * k + 16));
    // The pack narrows each 16-bit match to a byte, but within 128-bit lanes, giving the quarters
    // a0 b0 a1 b1; 0xD8 picks 0, 2, 1, 3 and so restores the order of the units.
    const __m256i both = _mm256_permute4x64_epi64(
        _mm256_packs_epi16(_mm256_cmpeq_epi16(a, v), _mm256_cmpeq_epi16(b, v)), 0xD8);
    // Unsigned first: a match in the top byte makes the int negative, and widening that directly
    // would set the upper 32 bits.
    mask |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(both))} << (32 * k);
  }
  return mask;
}

}  // namespace

DIDE_AVX2 ParagraphScan ScanParagraphsAvx2(const char16_t* units, std::size_t count) {
  std::size_t separators = 0;
  std::size_t i = 0;
  for (; count - i >= scalar::kParagraphBlock; i += scalar::kParagraphBlock) {
    const std::uint64_t nul = EqualAvx2(units + i, 0);
    std::uint64_t found = EqualAvx2(units + i, kSeparator);
    if (nul != 0) {
      // Keeps the separators before the first NUL: with NULs at 5 and 9 the lowest bit is 32, less
      // one 31, which is bits 0 to 4.
      found &= (nul & (0 - nul)) - 1;
      return {separators + static_cast<std::size_t>(std::popcount(found)),
              i + static_cast<std::size_t>(std::countr_zero(nul))};
    }
    separators += static_cast<std::size_t>(std::popcount(found));
  }
  return scalar::ScanParagraphsFrom(units, i, count, separators);
}

DIDE_AVX2 char16_t* CopyParagraphsAvx2(const char16_t* units, std::size_t count, char16_t* out) {
  std::size_t i = 0;
  for (; count - i >= scalar::kParagraphBlock; i += scalar::kParagraphBlock)
    out = scalar::CopyParagraphBlock(units + i, EqualAvx2(units + i, kSeparator), out);
  return scalar::CopyParagraphsFrom(units, i, count, out);
}

}  // namespace dide::simd
#endif

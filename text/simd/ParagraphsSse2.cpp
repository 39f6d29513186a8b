// The SSE2 form of the U+2029 passes: 64 units a block, which units are
// separators or NUL found for the block at once, the runs between separators
// copied whole.
#include "text/simd/Paragraphs.h"

#if defined(__SSE2__)
#include <emmintrin.h>

#include <bit>
#include <cstdint>

#include "text/Characters.h"

namespace dide::simd {
namespace {

constexpr auto kSeparator = static_cast<std::int16_t>(kParagraphSeparator);

// Gathers 16 comparisons a turn, so that bit i of the result tells whether unit i equals `value`.
std::uint64_t EqualSse2(const char16_t* p, std::int16_t value) {
  const __m128i v = _mm_set1_epi16(value);
  std::uint64_t mask = 0;
  for (int k = 0; k < 4; ++k) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k + 8));
    // Matches are 0 or -1, which signed saturation keeps as the bytes 00 and FF; `a` fills the low
    // eight, so the mask's bits follow the units.
    const __m128i both = _mm_packs_epi16(_mm_cmpeq_epi16(a, v), _mm_cmpeq_epi16(b, v));
    mask |= std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_epi8(both))} << (16 * k);
  }
  return mask;
}

}  // namespace

ParagraphScan ScanParagraphsSse2(const char16_t* units, std::size_t count) {
  std::size_t separators = 0;
  std::size_t i = 0;
  // `i` never passes `count`, so the unsigned difference cannot wrap; the loads read all 64 units,
  // so a whole block must be left.
  for (; count - i >= scalar::kParagraphBlock; i += scalar::kParagraphBlock) {
    const std::uint64_t nul = EqualSse2(units + i, 0);
    std::uint64_t found = EqualSse2(units + i, kSeparator);
    if (nul != 0) {
      // A NUL at unit 0 makes the mask 0, so that no separator of this block counts.
      found &= (nul & (0 - nul)) - 1;
      return {separators + static_cast<std::size_t>(std::popcount(found)),
              i + static_cast<std::size_t>(std::countr_zero(nul))};
    }
    separators += static_cast<std::size_t>(std::popcount(found));
  }
  return scalar::ScanParagraphsFrom(units, i, count, separators);
}

char16_t* CopyParagraphsSse2(const char16_t* units, std::size_t count, char16_t* out) {
  std::size_t i = 0;
  for (; count - i >= scalar::kParagraphBlock; i += scalar::kParagraphBlock)
    out = scalar::CopyParagraphBlock(units + i, EqualSse2(units + i, kSeparator), out);
  // Needs no state from the blocks, since each separator is replaced without regard to its
  // neighbours.
  return scalar::CopyParagraphsFrom(units, i, count, out);
}

}  // namespace dide::simd
#endif

// The U+2029 passes: the scalar reference, the SSE2 and AVX2 forms (64 units
// a block: which units are separators or NUL is found for the block at once;
// runs between separators are copied whole), and the dispatch.
#include "text/simd/Paragraphs.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(DIDE_HAVE_AVX2_KERNELS)
#include <immintrin.h>
#endif

namespace dide::simd {
namespace {

constexpr char16_t kSeparator = u'\u2029';
constexpr std::size_t kBlock = 64;

// Scalar pieces, also for what does not fill a block.
ParagraphScan ScanFrom(const char16_t* units, std::size_t begin, std::size_t count,
                       std::size_t separators) {
  for (std::size_t i = begin; i < count; ++i) {
    if (units[i] == u'\0')
      return {separators, i};
    separators += units[i] == kSeparator ? 1 : 0;
  }
  return {separators, count};
}

char16_t* CopyFrom(const char16_t* units, std::size_t begin, std::size_t count, char16_t* out) {
  for (std::size_t i = begin; i < count; ++i) {
    if (units[i] == kSeparator) {
      *out++ = u'\r';
      *out++ = u'\n';
    } else {
      *out++ = units[i];
    }
  }
  return out;
}

// Copies the block of 64 units whose separators are `separators` (bit i:
// unit i).
char16_t* CopyBlock(const char16_t* p, std::uint64_t separators, char16_t* out) {
  std::size_t from = 0;
  for (; separators != 0; separators &= separators - 1) {
    const auto at = static_cast<std::size_t>(std::countr_zero(separators));
    std::memcpy(out, p + from, 2 * (at - from));
    out += at - from;
    *out++ = u'\r';
    *out++ = u'\n';
    from = at + 1;
  }
  std::memcpy(out, p + from, 2 * (kBlock - from));
  return out + (kBlock - from);
}

#if defined(__SSE2__)
std::uint64_t EqualSse2(const char16_t* p, std::int16_t value) {
  const __m128i v = _mm_set1_epi16(value);
  std::uint64_t mask = 0;
  for (int k = 0; k < 4; ++k) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k + 8));
    const __m128i both = _mm_packs_epi16(_mm_cmpeq_epi16(a, v), _mm_cmpeq_epi16(b, v));
    mask |= std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_epi8(both))} << (16 * k);
  }
  return mask;
}
#endif

#if defined(DIDE_HAVE_AVX2_KERNELS)
DIDE_AVX2 inline std::uint64_t EqualAvx2(const char16_t* p, std::int16_t value) {
  const __m256i v = _mm256_set1_epi16(value);
  std::uint64_t mask = 0;
  for (int k = 0; k < 2; ++k) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * k));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * k + 16));
    const __m256i both = _mm256_permute4x64_epi64(
        _mm256_packs_epi16(_mm256_cmpeq_epi16(a, v), _mm256_cmpeq_epi16(b, v)), 0xD8);
    mask |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(both))} << (32 * k);
  }
  return mask;
}
#endif

constexpr auto kSeparatorValue = static_cast<std::int16_t>(0x2029);

}  // namespace

ParagraphScan ScanParagraphsScalar(const char16_t* units, std::size_t count) {
  return ScanFrom(units, 0, count, 0);
}

char16_t* CopyParagraphsScalar(const char16_t* units, std::size_t count, char16_t* out) {
  return CopyFrom(units, 0, count, out);
}

#if defined(__SSE2__)
ParagraphScan ScanParagraphsSse2(const char16_t* units, std::size_t count) {
  std::size_t separators = 0;
  std::size_t i = 0;
  for (; count - i >= kBlock; i += kBlock) {
    const std::uint64_t nul = EqualSse2(units + i, 0);
    std::uint64_t found = EqualSse2(units + i, kSeparatorValue);
    if (nul != 0) {
      found &= (nul & (0 - nul)) - 1;
      return {separators + static_cast<std::size_t>(std::popcount(found)),
              i + static_cast<std::size_t>(std::countr_zero(nul))};
    }
    separators += static_cast<std::size_t>(std::popcount(found));
  }
  return ScanFrom(units, i, count, separators);
}

char16_t* CopyParagraphsSse2(const char16_t* units, std::size_t count, char16_t* out) {
  std::size_t i = 0;
  for (; count - i >= kBlock; i += kBlock)
    out = CopyBlock(units + i, EqualSse2(units + i, kSeparatorValue), out);
  return CopyFrom(units, i, count, out);
}
#endif

#if defined(DIDE_HAVE_AVX2_KERNELS)
DIDE_AVX2 ParagraphScan ScanParagraphsAvx2(const char16_t* units, std::size_t count) {
  std::size_t separators = 0;
  std::size_t i = 0;
  for (; count - i >= kBlock; i += kBlock) {
    const std::uint64_t nul = EqualAvx2(units + i, 0);
    std::uint64_t found = EqualAvx2(units + i, kSeparatorValue);
    if (nul != 0) {
      found &= (nul & (0 - nul)) - 1;
      return {separators + static_cast<std::size_t>(std::popcount(found)),
              i + static_cast<std::size_t>(std::countr_zero(nul))};
    }
    separators += static_cast<std::size_t>(std::popcount(found));
  }
  return ScanFrom(units, i, count, separators);
}

DIDE_AVX2 char16_t* CopyParagraphsAvx2(const char16_t* units, std::size_t count, char16_t* out) {
  std::size_t i = 0;
  for (; count - i >= kBlock; i += kBlock)
    out = CopyBlock(units + i, EqualAvx2(units + i, kSeparatorValue), out);
  return CopyFrom(units, i, count, out);
}
#endif

ParagraphScan ScanParagraphs(const char16_t* units, std::size_t count) {
#if defined(DIDE_HAVE_AVX2_KERNELS)
  if (HasAvx2())
    return ScanParagraphsAvx2(units, count);
#endif
#if defined(__SSE2__)
  return ScanParagraphsSse2(units, count);
#else
  return ScanParagraphsScalar(units, count);
#endif
}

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

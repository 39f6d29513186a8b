// The UTF-8 encode with SSE2: sizes counted 64 units a block, runs of ASCII
// narrowed sixteen units at a time, other characters one by one.
#include "text/simd/Utf8Encode.h"
#include "util/Utf16.h"

#if defined(__SSE2__)

#include <emmintrin.h>

#include <bit>
#include <cstdint>

namespace dide::simd {
namespace {

constexpr std::size_t kBlock = 64;

// Units above `limit`: the saturating difference is not zero.
__m128i Above(__m128i units, std::int16_t limit) {
  const __m128i zero = _mm_setzero_si128();
  return _mm_xor_si128(_mm_cmpeq_epi16(_mm_subs_epu16(units, _mm_set1_epi16(limit)), zero),
                       _mm_cmpeq_epi16(zero, zero));
}

__m128i Within(__m128i units, std::int16_t mask, std::int16_t value) {
  return _mm_cmpeq_epi16(_mm_and_si128(units, _mm_set1_epi16(mask)), _mm_set1_epi16(value));
}

// Bit i: unit i of the 64 at p is above `limit`.
std::uint64_t AboveMask(const char16_t* p, std::int16_t limit) {
  std::uint64_t mask = 0;
  for (int k = 0; k < 4; ++k) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k + 8));
    const __m128i both = _mm_packs_epi16(Above(a, limit), Above(b, limit));
    mask |= std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_epi8(both))} << (16 * k);
  }
  return mask;
}

// Bit i: unit i of the 64 at p masked with `mask` is `value`.
std::uint64_t WithinMask(const char16_t* p, std::uint16_t mask_bits, std::uint16_t value) {
  std::uint64_t mask = 0;
  const auto m = static_cast<std::int16_t>(mask_bits);
  const auto v = static_cast<std::int16_t>(value);
  for (int k = 0; k < 4; ++k) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k + 8));
    const __m128i both = _mm_packs_epi16(Within(a, m, v), Within(b, m, v));
    mask |= std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_epi8(both))} << (16 * k);
  }
  return mask;
}

std::size_t Popcount(std::uint64_t mask) {
  return static_cast<std::size_t>(std::popcount(mask));
}

}  // namespace

Utf8Size SizeAsUtf8Sse2(const char16_t* text, std::size_t count) {
  std::size_t bytes = 0;
  std::size_t surrogates = 0;
  std::size_t pairs = 0;
  bool high_before = false;
  std::size_t i = 0;
  for (; count - i >= kBlock; i += kBlock) {
    const char16_t* p = text + i;
    const std::uint64_t two = AboveMask(p, 0x7F);
    bytes += kBlock + Popcount(two);
    if (two == 0) {
      high_before = false;
      continue;
    }
    const std::uint64_t three = AboveMask(p, 0x7FF);
    const std::uint64_t high = WithinMask(p, 0xFC00, 0xD800);
    const std::uint64_t low = WithinMask(p, 0xFC00, 0xDC00);
    // A pair takes four bytes, not the six of two units above 07FF.
    const std::uint64_t paired_lows = low & (high << 1 | (high_before ? 1 : 0));
    bytes += Popcount(three) - 2 * Popcount(paired_lows);
    surrogates += Popcount(high) + Popcount(low);
    pairs += Popcount(paired_lows);
    high_before = (high >> 63) != 0;
  }
  Utf8Size size;
  size.bytes = bytes;
  if (high_before && i < count && IsLowSurrogate(text[i])) {
    size.bytes += 1;  // the pair's three bytes so far become four
    surrogates += 1;
    pairs += 1;
    ++i;
  }
  size.exact = surrogates == 2 * pairs;
  scalar::SizeAsUtf8(text, i, count, size);
  return size;
}

void EncodeAsUtf8Sse2(const char16_t* text, std::size_t count, unsigned char* out) {
  std::size_t i = 0;
  while (count - i >= 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + 8));
    if (_mm_movemask_epi8(Above(_mm_or_si128(a, b), 0x7F)) == 0) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(a, b));
      out += 16;
      i += 16;
      continue;
    }
    for (const std::size_t stop = i + 16; i < stop;)
      i = scalar::EncodeCharacter(text, i, count, out);
  }
  while (i < count)
    i = scalar::EncodeCharacter(text, i, count, out);
}

}  // namespace dide::simd

#endif  // __SSE2__

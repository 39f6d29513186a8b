// The UTF-8 encode with AVX2. Sizes are counted 64 units a block. The bytes
// are made eight units at a time where no surrogate is among them: each unit
// becomes its one, two or three bytes in a 32-bit lane, and a shuffle chosen
// by which lanes need two or three bytes packs each half's four lanes
// together. Sixteen ASCII units are narrowed at once; surrogates go through
// the scalar piece.
#include "text/simd/Utf8Encode.h"
#include "util/Utf16.h"

#if defined(DIDE_HAVE_AVX2_KERNELS)

#include <immintrin.h>

#include <array>
#include <bit>
#include <cstdint>

namespace dide::simd {
namespace {

constexpr std::size_t kBlock = 64;

// For four lanes, bits 0..3: the lane needs two bytes or more; bits 4..7:
// three. The shuffle takes each lane's bytes (first byte lowest) in order.
struct Pack {
  std::array<std::uint8_t, 16> shuffle;
  std::uint8_t length;
};

constexpr std::array<Pack, 256> MakePacks() {
  std::array<Pack, 256> packs{};
  for (std::size_t index = 0; index < 256; ++index) {
    Pack pack{};
    std::size_t at = 0;
    for (std::size_t lane = 0; lane < 4; ++lane) {
      const std::size_t length = 1 + (index >> lane & 1) + (index >> (lane + 4) & 1);
      for (std::size_t k = 0; k < length; ++k)
        pack.shuffle[at++] = static_cast<std::uint8_t>(4 * lane + k);
    }
    pack.length = static_cast<std::uint8_t>(at);
    for (; at < 16; ++at)
      pack.shuffle[at] = 0x80;
    packs[index] = pack;
  }
  return packs;
}

alignas(64) constexpr std::array<Pack, 256> kPacks = MakePacks();

DIDE_AVX2 inline __m256i AboveUnits(__m256i units, std::int16_t limit) {
  const __m256i zero = _mm256_setzero_si256();
  return _mm256_xor_si256(
      _mm256_cmpeq_epi16(_mm256_subs_epu16(units, _mm256_set1_epi16(limit)), zero),
      _mm256_cmpeq_epi16(zero, zero));
}

DIDE_AVX2 inline __m256i WithinUnits(__m256i units, std::uint16_t mask, std::uint16_t value) {
  return _mm256_cmpeq_epi16(
      _mm256_and_si256(units, _mm256_set1_epi16(static_cast<std::int16_t>(mask))),
      _mm256_set1_epi16(static_cast<std::int16_t>(value)));
}

// The 64 units of a block, and masks over them: bit i for unit i.
struct Block {
  __m256i v[4];

  DIDE_AVX2 explicit Block(const char16_t* p) {
    for (int k = 0; k < 4; ++k)
      v[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 16 * k));
  }
  // Packing works within each 128-bit half; the permute puts the four
  // quarters back in order.
  DIDE_AVX2 static std::uint64_t Join(__m256i a, __m256i b) {
    const __m256i both = _mm256_permute4x64_epi64(_mm256_packs_epi16(a, b), 0xD8);
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(both));
  }
  DIDE_AVX2 std::uint64_t Above(std::int16_t limit) const {
    return Join(AboveUnits(v[0], limit), AboveUnits(v[1], limit)) |
           Join(AboveUnits(v[2], limit), AboveUnits(v[3], limit)) << 32;
  }
  DIDE_AVX2 std::uint64_t Within(std::uint16_t mask, std::uint16_t value) const {
    return Join(WithinUnits(v[0], mask, value), WithinUnits(v[1], mask, value)) |
           Join(WithinUnits(v[2], mask, value), WithinUnits(v[3], mask, value)) << 32;
  }
};

DIDE_AVX2 inline std::size_t Popcount(std::uint64_t mask) {
  return static_cast<std::size_t>(std::popcount(mask));
}

// The bytes of eight units that hold no surrogate; returns where they end.
// Writes up to twelve bytes past them.
DIDE_AVX2 inline unsigned char* EightUnits(__m128i units8, unsigned char* out) {
  const __m256i u = _mm256_cvtepu16_epi32(units8);
  const __m256i last =
      _mm256_or_si256(_mm256_and_si256(u, _mm256_set1_epi32(0x3F)), _mm256_set1_epi32(0x80));
  const __m256i middle = _mm256_or_si256(
      _mm256_and_si256(_mm256_srli_epi32(u, 6), _mm256_set1_epi32(0x3F)), _mm256_set1_epi32(0x80));
  const __m256i two =
      _mm256_or_si256(_mm256_or_si256(_mm256_srli_epi32(u, 6), _mm256_set1_epi32(0xC0)),
                      _mm256_slli_epi32(last, 8));
  const __m256i three = _mm256_or_si256(
      _mm256_or_si256(_mm256_or_si256(_mm256_srli_epi32(u, 12), _mm256_set1_epi32(0xE0)),
                      _mm256_slli_epi32(middle, 8)),
      _mm256_slli_epi32(last, 16));
  const __m256i needs_two = _mm256_cmpgt_epi32(u, _mm256_set1_epi32(0x7F));
  const __m256i needs_three = _mm256_cmpgt_epi32(u, _mm256_set1_epi32(0x7FF));
  const __m256i lanes =
      _mm256_blendv_epi8(_mm256_blendv_epi8(u, two, needs_two), three, needs_three);
  const auto two_bits = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(needs_two)));
  const auto three_bits =
      static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(needs_three)));
  const Pack& first = kPacks[(two_bits & 0xF) | (three_bits & 0xF) << 4];
  const Pack& second = kPacks[(two_bits >> 4) | (three_bits >> 4) << 4];
  const __m256i shuffle = _mm256_inserti128_si256(
      _mm256_castsi128_si256(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(first.shuffle.data()))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(second.shuffle.data())), 1);
  const __m256i packed = _mm256_shuffle_epi8(lanes, shuffle);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(packed));
  out += first.length;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_extracti128_si256(packed, 1));
  return out + second.length;
}

}  // namespace

DIDE_AVX2 Utf8Size SizeAsUtf8Avx2(const char16_t* text, std::size_t count) {
  std::size_t bytes = 0;
  std::size_t surrogates = 0;
  std::size_t pairs = 0;
  bool high_before = false;
  std::size_t i = 0;
  for (; count - i >= kBlock; i += kBlock) {
    const Block block(text + i);
    const std::uint64_t two = block.Above(0x7F);
    bytes += kBlock + Popcount(two);
    if (two == 0) {
      high_before = false;
      continue;
    }
    const std::uint64_t three = block.Above(0x7FF);
    const std::uint64_t high = block.Within(0xFC00, 0xD800);
    const std::uint64_t low = block.Within(0xFC00, 0xDC00);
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

DIDE_AVX2 void EncodeAsUtf8Avx2(const char16_t* text, std::size_t count, unsigned char* out) {
  std::size_t i = 0;
  // Twelve units stay after the sixteen, so that their bytes can take what
  // the last store writes past the sixteen's own.
  while (count - i >= 28) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i));
    if (_mm256_testz_si256(v, _mm256_set1_epi16(static_cast<std::int16_t>(0xFF80)))) {
      const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(v, v), 0xD8);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(bytes));
      out += 16;
      i += 16;
      continue;
    }
    const __m256i surrogates = WithinUnits(v, 0xF800, 0xD800);
    if (_mm256_testz_si256(surrogates, surrogates)) {
      out = EightUnits(_mm256_castsi256_si128(v), out);
      out = EightUnits(_mm256_extracti128_si256(v, 1), out);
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

#endif  // DIDE_HAVE_AVX2_KERNELS

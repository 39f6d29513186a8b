// The UTF-8 passes with SSE2: blocks of plain ASCII, by far the most common
// bytes, are counted and widened sixteen at a time; SSE2 has no byte shuffle
// for the other characters, so those go through the scalar pieces.
#include "text/Characters.h"
#include "text/simd/Utf8Decode.h"

#if defined(__SSE2__)

#include <emmintrin.h>

#include <bit>
#include <cstdint>

namespace dide::simd {
namespace {

// 64 bytes as four vectors, and masks over them: bit i stands for byte i.
struct Block {
  __m128i v[4];

  explicit Block(const unsigned char* p) {
    for (int k = 0; k < 4; ++k)
      v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
  }
  template <typename Test>
  std::uint64_t Mask(Test test) const {
    std::uint64_t mask = 0;
    for (int k = 0; k < 4; ++k) {
      const auto bits = static_cast<std::uint32_t>(_mm_movemask_epi8(test(v[k])));
      mask |= std::uint64_t{bits} << (16 * k);
    }
    return mask;
  }
  std::uint64_t Equal(unsigned char b) const {
    const __m128i value = _mm_set1_epi8(static_cast<char>(b));
    return Mask([&](__m128i x) { return _mm_cmpeq_epi8(x, value); });
  }
  std::uint64_t HighBits() const {
    return Mask([](__m128i x) { return x; });
  }
  // Bytes that begin a character: all but 80..BF, which as signed bytes are
  // the only ones below -64.
  std::uint64_t NotContinuation() const {
    const __m128i limit = _mm_set1_epi8(-65);
    return Mask([&](__m128i x) { return _mm_cmpgt_epi8(x, limit); });
  }
  // F0..FF: as signed bytes, above -17 but negative.
  std::uint64_t FourByteLeads() const {
    const __m128i limit = _mm_set1_epi8(-17);
    return Mask([&](__m128i x) { return _mm_cmpgt_epi8(x, limit); }) & HighBits();
  }
};

int Popcount(std::uint64_t mask) {
  return std::popcount(mask);
}

// The CR, LF and NUL part of the tally for one block whose units were
// counted as `unit_bits` plus `extra_bits`.
void TallyBreaks(const Block& block, std::size_t offset, std::uint64_t unit_bits,
                 std::uint64_t extra_bits, std::size_t units_before, scalar::Utf8Tally& tally) {
  std::uint64_t cr = block.Equal(kCRByte);
  std::uint64_t lf = block.Equal(kLFByte);
  const std::uint64_t zero = block.Equal(0);
  if (zero != 0) {
    const std::uint64_t below = (zero & (0 - zero)) - 1;
    tally.nul = offset + static_cast<std::size_t>(std::countr_zero(zero));
    tally.prefix_units = units_before + Popcount(unit_bits & below) + Popcount(extra_bits & below);
    cr &= below;
    lf &= below;
  }
  const std::uint64_t pairs = lf & (cr << 1 | (tally.last_was_cr ? 1 : 0));
  tally.missing_halves += Popcount(cr) + Popcount(lf);
  tally.missing_halves -= 2 * static_cast<std::size_t>(Popcount(pairs));
  tally.last_was_cr = (cr >> 63) != 0;
}

// Lone breaks among the 64 bytes at p: CR not followed by LF, LF not
// preceded by CR. `cr_before` tells whether the byte before p is a CR;
// p[64] is read.
std::uint64_t LoneBreaks(const unsigned char* p, bool cr_before) {
  const Block block(p);
  const std::uint64_t cr = block.Equal(kCRByte);
  const std::uint64_t lf = block.Equal(kLFByte);
  const std::uint64_t lf_after = lf >> 1 | std::uint64_t{p[64] == kLFByte} << 63;
  const std::uint64_t cr_before_bits = cr << 1 | (cr_before ? 1 : 0);
  return (cr & ~lf_after) | (lf & ~cr_before_bits);
}

// Converts the well-formed characters of [p, q), reading no further than q.
char16_t* ConvertRun(const unsigned char* p, const unsigned char* q, char16_t* out) {
  const __m128i zero = _mm_setzero_si128();
  while (q - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int high = _mm_movemask_epi8(v);
    if (high == 0) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(v, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(v, zero));
      p += 16;
      out += 16;
      continue;
    }
    // The ASCII before the first other byte, then characters one by one to
    // the end of these sixteen bytes.
    const int ascii = std::countr_zero(static_cast<unsigned>(high));
    for (int k = 0; k < ascii; ++k)
      *out++ = p[k];
    p += ascii;
    const unsigned char* stop = p + (16 - ascii);
    while (p < stop && p < q)
      p = scalar::ConvertCharacter(p, out);
  }
  while (p < q)
    p = scalar::ConvertCharacter(p, out);
  return out;
}

bool IsContinuation(unsigned char b) {
  return (b & 0xC0) == 0x80;
}

}  // namespace

Utf8Scan ScanUtf8Sse2(const unsigned char* bytes, std::size_t size) {
  scalar::Utf8Tally tally;
  // Characters are checked up to here; it is always where one begins.
  const unsigned char* checked = bytes;
  const unsigned char* const end = bytes + size;
  std::size_t i = 0;
  for (; size - i >= 64; i += 64) {
    const Block block(bytes + i);
    const std::size_t units_before = tally.units;
    std::uint64_t unit_bits = ~std::uint64_t{0};
    std::uint64_t extra_bits = 0;
    if (block.HighBits() == 0) {
      checked = bytes + i + 64;  // a character ending in here would show
      tally.units += 64;
    } else {
      if (!scalar::ValidateUtf8(checked, bytes + i + 64, end))
        return scalar::Finish(tally, size, false);
      unit_bits = block.NotContinuation();
      extra_bits = block.FourByteLeads();
      tally.units += Popcount(unit_bits) + Popcount(extra_bits);
    }
    if (tally.nul == static_cast<std::size_t>(-1))
      TallyBreaks(block, i, unit_bits, extra_bits, units_before, tally);
  }
  const bool well_formed = scalar::ValidateUtf8(checked, end, end);
  scalar::TallyUtf8(bytes, i, size, tally);
  return scalar::Finish(tally, size, well_formed);
}

char16_t* ConvertUtf8Sse2(const unsigned char* bytes, std::size_t size, char16_t* out,
                          Breaks breaks) {
  const unsigned char* const end = bytes + size;
  if (breaks == Breaks::kAsTheyAre)
    return ConvertRun(bytes, end, out);
  // Lone breaks are found 64 bytes ahead; the characters between them are
  // converted in runs of at most a kilobyte or so, while they are in cache.
  constexpr std::ptrdiff_t kRun = 1024;
  const unsigned char* done = bytes;  // converted up to here
  const unsigned char* s = bytes;     // lone breaks found up to here
  while (end - s > 64) {
    std::uint64_t lone = LoneBreaks(s, s > bytes && s[-1] == kCRByte);
    for (; lone != 0; lone &= lone - 1) {
      const unsigned char* at = s + std::countr_zero(lone);
      out = ConvertRun(done, at, out);
      *out++ = u'\r';
      *out++ = u'\n';
      done = at + 1;
    }
    s += 64;
    if (s - done >= kRun) {
      const unsigned char* until = s;
      while (IsContinuation(*until))
        --until;
      out = ConvertRun(done, until, out);
      done = until;
    }
  }
  return scalar::ConvertUtf8(done, end, out, true, done > bytes && done[-1] == kCRByte, false);
}

}  // namespace dide::simd

#endif  // __SSE2__

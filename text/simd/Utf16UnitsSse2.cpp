// The passes over UTF-16 code units with SSE2, 64 units a block.
#include "text/simd/Utf16Units.h"

#if defined(__SSE2__)

#include <emmintrin.h>

#include <bit>
#include <cstdint>
#include <cstring>

namespace dide::simd {
namespace {

// One block fills one 64-bit mask, a bit per unit; the shifts by 63 below rest on this size.
constexpr std::size_t kBlock = 64;

// A unit as it stands in memory when its bytes are swapped.
std::int16_t Stored(char16_t unit, bool swap) {
  const auto u = static_cast<std::uint16_t>(unit);
  // Swapping the sought value once spares swapping the text: CR, 0x000D, is sought as 0x0D00. The
  // cast drops the bits that the left shift moves above the sixteenth.
  return static_cast<std::int16_t>(swap ? (u >> 8 | u << 8) : u);
}

// Bit i: unit i of the 64 at p equals `stored`.
std::uint64_t Equal(const unsigned char* p, std::int16_t stored) {
  const __m128i value = _mm_set1_epi16(stored);
  std::uint64_t mask = 0;
  for (int k = 0; k < 4; ++k) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32 * k));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32 * k + 16));
    // A compared lane is 0 or -1, which the saturating pack keeps as a byte of 0 or -1; `a` fills
    // the low half, so the bits stay in text order.
    const __m128i both = _mm_packs_epi16(_mm_cmpeq_epi16(a, value), _mm_cmpeq_epi16(b, value));
    mask |= std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_epi8(both))} << (16 * k);
  }
  return mask;
}

// Units [from, to) as they are or with their bytes swapped.
char16_t* CopyRun(const unsigned char* bytes, std::size_t from, std::size_t to, char16_t* out,
                  bool swap) {
  const unsigned char* p = bytes + 2 * from;
  std::size_t n = to - from;
  if (!swap) {
    if (n != 0)  // an empty input may come without any memory behind it
      std::memcpy(out, p, 2 * n);
    return out + n;
  }
  for (; n >= 8; n -= 8, p += 16, out += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8)));
  }
  for (std::size_t i = 0; i < n; ++i)
    *out++ = scalar::UnitAt(p, i, true);
  return out;
}

}  // namespace

UnitScan ScanUnitsSse2(const unsigned char* bytes, std::size_t count, UnitOrder order,
                       AtNul at_nul) {
  const bool swap = order == UnitOrder::kSwapped;
  const bool stop_at_nul = at_nul == AtNul::kStop;
  const std::int16_t cr_value = Stored(u'\r', swap);
  const std::int16_t lf_value = Stored(u'\n', swap);
  std::size_t missing = 0;
  bool last_was_cr = false;
  std::size_t i = 0;
  for (; count - i >= kBlock; i += kBlock) {
    const unsigned char* p = bytes + 2 * i;
    std::uint64_t cr = Equal(p, cr_value);
    std::uint64_t lf = Equal(p, lf_value);
    const std::uint64_t zero = stop_at_nul ? Equal(p, 0) : 0;
    if (zero != 0) {
      // The lowest set bit less one leaves ones below the first NUL: a NUL at unit 5 gives 0x20,
      // then 0x1F. Breaks from the NUL on are thus not counted.
      const std::uint64_t below = (zero & (0 - zero)) - 1;
      cr &= below;
      lf &= below;
    }
    // Moving each CR up one place lays it over the unit after it; bit 0 stands for a CR that ended
    // the block before.
    const std::uint64_t pairs = lf & (cr << 1 | (last_was_cr ? 1 : 0));
    missing += static_cast<std::size_t>(std::popcount(cr) + std::popcount(lf));
    // A pair was counted as two lone breaks, so both are taken back: CR LF LF gives 3 - 2 = 1.
    missing -= 2 * static_cast<std::size_t>(std::popcount(pairs));
    if (zero != 0)
      return {i + static_cast<std::size_t>(std::countr_zero(zero)), missing};
    last_was_cr = (cr >> 63) != 0;
  }
  return scalar::ScanUnitsFrom(bytes, i, count, swap, stop_at_nul, missing, last_was_cr);
}

char16_t* CopyUnitsSse2(const unsigned char* bytes, std::size_t count, char16_t* out,
                        UnitOrder order, Breaks breaks) {
  const bool swap = order == UnitOrder::kSwapped;
  if (breaks == Breaks::kAsTheyAre)
    return CopyRun(bytes, 0, count, out, swap);
  const std::int16_t cr_value = Stored(u'\r', swap);
  const std::int16_t lf_value = Stored(u'\n', swap);
  constexpr std::size_t kRun = 1024;
  std::size_t done = 0;  // copied up to here
  std::size_t s = 0;     // lone breaks found up to here
  // Strictly more than a block, because the unit just after it is read for `lf_next`.
  while (count - s > kBlock) {
    const unsigned char* p = bytes + 2 * s;
    const std::uint64_t cr = Equal(p, cr_value);
    const std::uint64_t lf = Equal(p, lf_value);
    const bool cr_before = s > 0 && scalar::UnitAt(bytes, s - 1, swap) == u'\r';
    const bool lf_next = scalar::UnitAt(bytes, s + kBlock, swap) == u'\n';
    const std::uint64_t lf_after = lf >> 1 | std::uint64_t{lf_next} << 63;
    std::uint64_t lone = (cr & ~lf_after) | (lf & ~(cr << 1 | (cr_before ? 1 : 0)));
    // Clearing the lowest bit visits the breaks in ascending order, which `done` needs to move
    // only forward.
    for (; lone != 0; lone &= lone - 1) {
      const std::size_t at = s + static_cast<std::size_t>(std::countr_zero(lone));
      out = CopyRun(bytes, done, at, out, swap);
      *out++ = u'\r';
      *out++ = u'\n';
      done = at + 1;
    }
    s += kBlock;
    // Blocks without lone breaks gather into one longer copy. Without this flush, a text with none
    // would go through the scalar loop whole.
    if (s - done >= kRun) {
      out = CopyRun(bytes, done, s, out, swap);
      done = s;
    }
  }
  // Starts at `done`, not `s`: the units between hold no lone break and come out unchanged. The
  // whole text is passed so that a break at either edge still sees its neighbour.
  return scalar::CopyUnits(bytes, done, count, count, out, swap, true);
}

}  // namespace dide::simd

#endif  // __SSE2__

// The UTF-8 passes with AVX2.
//
// The check follows Keiser and Lemire, "Validating UTF-8 in less than one
// instruction per byte" (2021): each byte is classified by three 16-entry
// tables, indexed by its own high nibble and by both nibbles of the byte
// before it; a bit that all three lookups keep names an error, except that
// two continuation bytes in a row are right exactly where the byte two or
// three before is a lead of three or four bytes.
//
// The conversion takes four characters of up to three bytes at a time:
// which of twelve bytes end a character selects, from a table made at
// compile time, a shuffle that puts each character's bytes in a 32-bit lane,
// last byte lowest; masks and shifts then make the code unit of any of the
// three lengths. Runs of ASCII are widened 32 bytes at a time; characters of
// four bytes go through the scalar piece.
#include "text/Characters.h"
#include "text/simd/Utf8Decode.h"

#if defined(DIDE_HAVE_AVX2_KERNELS)

#include <immintrin.h>

#include <array>
#include <bit>
#include <cstdint>

namespace dide::simd {
namespace {

// --- The check -------------------------------------------------------------

// The error classes; a pair of bytes (first, second) is ill-formed when all
// three tables give it a common bit.
constexpr std::uint8_t kTooShort = 1 << 0;      // a lead or ASCII, then a lead or ASCII
constexpr std::uint8_t kTooLong = 1 << 1;       // ASCII, then a continuation
constexpr std::uint8_t kOverlong3 = 1 << 2;     // E0, then 80..9F
constexpr std::uint8_t kTooLarge = 1 << 3;      // F4 90.., F5.. 90..
constexpr std::uint8_t kSurrogate = 1 << 4;     // ED, then A0..BF
constexpr std::uint8_t kOverlong2 = 1 << 5;     // C0 or C1, then a continuation
constexpr std::uint8_t kTooLarge1000 = 1 << 6;  // F5.. 80..8F
constexpr std::uint8_t kOverlong4 = 1 << 6;     // F0, then 80..8F
constexpr std::uint8_t kTwoConts = 1 << 7;      // two continuations
constexpr std::uint8_t kCarry = kTooShort | kTooLong | kTwoConts;

DIDE_AVX2 inline __m256i Table(std::uint8_t t0, std::uint8_t t1, std::uint8_t t2, std::uint8_t t3,
                               std::uint8_t t4, std::uint8_t t5, std::uint8_t t6, std::uint8_t t7,
                               std::uint8_t t8, std::uint8_t t9, std::uint8_t t10, std::uint8_t t11,
                               std::uint8_t t12, std::uint8_t t13, std::uint8_t t14,
                               std::uint8_t t15) {
  const __m128i t = _mm_setr_epi8(
      static_cast<char>(t0), static_cast<char>(t1), static_cast<char>(t2), static_cast<char>(t3),
      static_cast<char>(t4), static_cast<char>(t5), static_cast<char>(t6), static_cast<char>(t7),
      static_cast<char>(t8), static_cast<char>(t9), static_cast<char>(t10), static_cast<char>(t11),
      static_cast<char>(t12), static_cast<char>(t13), static_cast<char>(t14),
      static_cast<char>(t15));
  return _mm256_broadcastsi128_si256(t);
}

// The vector of the bytes `n` places before each byte of `input`, the first
// ones taken from the end of `previous`.
template <int n>
DIDE_AVX2 inline __m256i Before(__m256i input, __m256i previous) {
  return _mm256_alignr_epi8(input, _mm256_permute2x128_si256(previous, input, 0x21), 16 - n);
}

DIDE_AVX2 inline __m256i HighNibbles(__m256i v) {
  return _mm256_and_si256(_mm256_srli_epi16(v, 4), _mm256_set1_epi8(0x0F));
}

struct Checker {
  __m256i error;
  __m256i previous;
  __m256i previous_incomplete;
  __m256i byte1_high;
  __m256i byte1_low;
  __m256i byte2_high;
  __m256i incomplete_limit;

  DIDE_AVX2 Checker() {
    error = _mm256_setzero_si256();
    previous = _mm256_setzero_si256();
    previous_incomplete = _mm256_setzero_si256();
    byte1_high = Table(kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong,
                       kTooLong, kTwoConts, kTwoConts, kTwoConts, kTwoConts, kTooShort | kOverlong2,
                       kTooShort, kTooShort | kOverlong3 | kSurrogate,
                       kTooShort | kTooLarge | kTooLarge1000 | kOverlong4);
    byte1_low =
        Table(kCarry | kOverlong3 | kOverlong2 | kOverlong4, kCarry | kOverlong2, kCarry, kCarry,
              kCarry | kTooLarge, kCarry | kTooLarge | kTooLarge1000,
              kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
              kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
              kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
              kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000 | kSurrogate,
              kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000);
    byte2_high = Table(kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
                       kTooShort,
                       kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 | kOverlong4,
                       kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge,
                       kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
                       kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge, kTooShort,
                       kTooShort, kTooShort, kTooShort);
    // A lead in the last three bytes whose sequence the vector does not hold
    // whole: F0.. in the third last, E0.. in the second last, C0.. last.
    incomplete_limit =
        _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                         -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, static_cast<char>(0xEF),
                         static_cast<char>(0xDF), static_cast<char>(0xBF));
  }

  DIDE_AVX2 void Check(__m256i input) {
    const __m256i prev1 = Before<1>(input, previous);
    const __m256i special = _mm256_and_si256(
        _mm256_and_si256(
            _mm256_shuffle_epi8(byte1_high, HighNibbles(prev1)),
            _mm256_shuffle_epi8(byte1_low, _mm256_and_si256(prev1, _mm256_set1_epi8(0x0F)))),
        _mm256_shuffle_epi8(byte2_high, HighNibbles(input)));
    const __m256i prev2 = Before<2>(input, previous);
    const __m256i prev3 = Before<3>(input, previous);
    // The high bit of each byte that must be the second continuation or
    // later: two before is E0.. or three before is F0...
    const __m256i third = _mm256_subs_epu8(prev2, _mm256_set1_epi8(0xE0 - 0x80));
    const __m256i fourth = _mm256_subs_epu8(prev3, _mm256_set1_epi8(0xF0 - 0x80));
    const __m256i must_continue =
        _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(static_cast<char>(0x80)));
    error = _mm256_or_si256(error, _mm256_xor_si256(must_continue, special));
    previous_incomplete = _mm256_subs_epu8(input, incomplete_limit);
    previous = input;
  }

  // An ASCII vector: only a sequence left open by the vector before it can
  // be wrong.
  DIDE_AVX2 void Ascii(__m256i input) {
    error = _mm256_or_si256(error, previous_incomplete);
    previous_incomplete = _mm256_setzero_si256();
    previous = input;
  }

  DIDE_AVX2 bool Failed() const { return !_mm256_testz_si256(error, error); }
};

// --- Masks over 64 bytes ---------------------------------------------------

struct Block {
  __m256i lo;
  __m256i hi;

  DIDE_AVX2 explicit Block(const unsigned char* p) {
    lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
  }
  DIDE_AVX2 static std::uint64_t Join(__m256i lo_test, __m256i hi_test) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(lo_test)) |
           std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(hi_test))} << 32;
  }
  DIDE_AVX2 std::uint64_t Equal(unsigned char b) const {
    const __m256i value = _mm256_set1_epi8(static_cast<char>(b));
    return Join(_mm256_cmpeq_epi8(lo, value), _mm256_cmpeq_epi8(hi, value));
  }
  DIDE_AVX2 bool Ascii() const { return _mm256_movemask_epi8(_mm256_or_si256(lo, hi)) == 0; }
  DIDE_AVX2 std::uint64_t NotContinuation() const {
    const __m256i limit = _mm256_set1_epi8(-65);
    return Join(_mm256_cmpgt_epi8(lo, limit), _mm256_cmpgt_epi8(hi, limit));
  }
  // F0..FF: as signed bytes, above -17 but negative.
  DIDE_AVX2 std::uint64_t FourByteLeads() const {
    const __m256i limit = _mm256_set1_epi8(-17);
    return Join(_mm256_cmpgt_epi8(lo, limit), _mm256_cmpgt_epi8(hi, limit)) & Join(lo, hi);
  }
};

DIDE_AVX2 inline std::size_t Popcount(std::uint64_t mask) {
  return static_cast<std::size_t>(std::popcount(mask));
}

DIDE_AVX2 void TallyBreaks(const Block& block, std::size_t offset, std::uint64_t unit_bits,
                           std::uint64_t extra_bits, std::size_t units_before,
                           scalar::Utf8Tally& tally) {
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
  tally.missing_halves -= 2 * Popcount(pairs);
  tally.last_was_cr = (cr >> 63) != 0;
}

// Lone breaks among the 64 bytes of `block`: CR not followed by LF, LF not
// preceded by CR, given the bytes just before and after the block.
DIDE_AVX2 inline std::uint64_t LoneBreaks(const Block& block, bool cr_before, bool lf_after) {
  const std::uint64_t cr = block.Equal(kCRByte);
  const std::uint64_t lf = block.Equal(kLFByte);
  const std::uint64_t lf_next = lf >> 1 | std::uint64_t{lf_after} << 63;
  const std::uint64_t cr_previous = cr << 1 | (cr_before ? 1 : 0);
  return (cr & ~lf_next) | (lf & ~cr_previous);
}

// --- The conversion's table ------------------------------------------------

// For each set of character ends among twelve bytes (bit i: byte i is the
// last of a character; the first character begins at byte 0): how many of
// the first four characters are of one to three bytes, the bytes they take,
// and the shuffle that puts them in four lanes.
struct Step {
  std::uint8_t characters;
  std::uint8_t bytes;
  std::uint8_t shuffle;  // index into kShuffles
};

// A shuffle is named by the lengths of its four characters, base 3.
constexpr std::size_t kShuffleCount = 81;

constexpr std::array<std::array<std::uint8_t, 16>, kShuffleCount> MakeShuffles() {
  std::array<std::array<std::uint8_t, 16>, kShuffleCount> shuffles{};
  for (std::size_t id = 0; id < kShuffleCount; ++id) {
    std::size_t rest = id;
    std::size_t at = 0;
    for (std::size_t lane = 0; lane < 4; ++lane) {
      const std::size_t length = rest % 3 + 1;
      rest /= 3;
      // Last byte lowest; lanes past the character's bytes are zeroed (a
      // shuffle index with its high bit set gives 0).
      for (std::size_t k = 0; k < 4; ++k) {
        shuffles[id][4 * lane + k] =
            k < length ? static_cast<std::uint8_t>(at + length - 1 - k) : std::uint8_t{0x80};
      }
      at += length;
    }
  }
  return shuffles;
}

constexpr std::array<Step, 4096> MakeSteps() {
  std::array<Step, 4096> steps{};
  for (std::size_t ends = 0; ends < 4096; ++ends) {
    std::size_t at = 0;
    std::size_t characters = 0;
    std::size_t id = 0;
    std::size_t weight = 1;
    while (characters < 4) {
      std::size_t length = 0;
      for (std::size_t l = 1; l <= 3 && at + l - 1 < 12; ++l) {
        if ((ends >> (at + l - 1)) & 1) {
          length = l;
          break;
        }
      }
      if (length == 0)
        break;  // four bytes long, or not within the twelve
      id += (length - 1) * weight;
      weight *= 3;
      at += length;
      ++characters;
    }
    steps[ends] = {static_cast<std::uint8_t>(characters), static_cast<std::uint8_t>(at),
                   static_cast<std::uint8_t>(id)};
  }
  return steps;
}

alignas(64) constexpr std::array<std::array<std::uint8_t, 16>, kShuffleCount> kShuffles =
    MakeShuffles();
constexpr std::array<Step, 4096> kSteps = MakeSteps();

// Writes the four code units of the step's characters, from the sixteen
// bytes at p whose first begins the first of them (units past the step's
// `characters` are meaningless and written over later).
DIDE_AVX2 inline void WriteStep(const unsigned char* p, const Step& step, char16_t* out) {
  const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i shuffle =
      _mm_load_si128(reinterpret_cast<const __m128i*>(kShuffles[step.shuffle].data()));
  const __m128i lanes = _mm_shuffle_epi8(in, shuffle);
  // Last byte: its low seven bits (a continuation's seventh bit is 0); the
  // one before: six bits, two places down; the lead of three: four bits.
  const __m128i low = _mm_and_si128(lanes, _mm_set1_epi32(0x7F));
  const __m128i middle = _mm_srli_epi32(_mm_and_si128(lanes, _mm_set1_epi32(0x3F00)), 2);
  const __m128i high = _mm_srli_epi32(_mm_and_si128(lanes, _mm_set1_epi32(0x0F0000)), 4);
  const __m128i units = _mm_or_si128(_mm_or_si128(low, middle), high);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi32(units, units));
}

// Eight characters of three bytes each (the run of a Japanese text), from
// the 24 bytes at p: two steps of four with the one shuffle that all of them
// share, packed into eight code units.
constexpr std::size_t kFourThreeByteShuffle = 80;        // lengths 3, 3, 3, 3
constexpr std::uint32_t kEightThreeByteEnds = 0x924924;  // bits 2, 5, 8, ... 23

DIDE_AVX2 inline __m128i ThreeByteUnits(const unsigned char* p, __m128i shuffle) {
  const __m128i lanes =
      _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), shuffle);
  const __m128i low = _mm_and_si128(lanes, _mm_set1_epi32(0x7F));
  const __m128i middle = _mm_srli_epi32(_mm_and_si128(lanes, _mm_set1_epi32(0x3F00)), 2);
  const __m128i high = _mm_srli_epi32(_mm_and_si128(lanes, _mm_set1_epi32(0x0F0000)), 4);
  return _mm_or_si128(_mm_or_si128(low, middle), high);
}

DIDE_AVX2 inline void WriteEightThreeByte(const unsigned char* p, char16_t* out) {
  const __m128i shuffle =
      _mm_load_si128(reinterpret_cast<const __m128i*>(kShuffles[kFourThreeByteShuffle].data()));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                   _mm_packus_epi32(ThreeByteUnits(p, shuffle), ThreeByteUnits(p + 12, shuffle)));
}

DIDE_AVX2 inline void Widen16(const unsigned char* p, char16_t* out) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                      _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
}

DIDE_AVX2 inline bool IsContinuation(unsigned char b) {
  return (b & 0xC0) == 0x80;
}

}  // namespace

DIDE_AVX2 Utf8Scan ScanUtf8Avx2(const unsigned char* bytes, std::size_t size) {
  scalar::Utf8Tally tally;
  Checker checker;
  std::size_t i = 0;
  for (; size - i >= 64; i += 64) {
    const Block block(bytes + i);
    const std::size_t units_before = tally.units;
    std::uint64_t unit_bits = ~std::uint64_t{0};
    std::uint64_t extra_bits = 0;
    if (block.Ascii()) {
      checker.Ascii(block.hi);
      tally.units += 64;
    } else {
      checker.Check(block.lo);
      checker.Check(block.hi);
      unit_bits = block.NotContinuation();
      extra_bits = block.FourByteLeads();
      tally.units += Popcount(unit_bits) + Popcount(extra_bits);
    }
    if (tally.nul == static_cast<std::size_t>(-1))
      TallyBreaks(block, i, unit_bits, extra_bits, units_before, tally);
  }
  // The vectors checked every byte against the three before it. When the
  // rest begins inside a character, the scalar check starts at that
  // character's lead; otherwise no sequence may be left open.
  bool well_formed = !checker.Failed();
  std::size_t from = i;
  if (i < size && IsContinuation(bytes[i])) {
    while (from > 0 && from + 3 > i && IsContinuation(bytes[from]))
      --from;
  } else if (!_mm256_testz_si256(checker.previous_incomplete, checker.previous_incomplete)) {
    well_formed = false;
  }
  const unsigned char* rest = bytes + from;
  well_formed = well_formed && scalar::ValidateUtf8(rest, bytes + size, bytes + size);
  scalar::TallyUtf8(bytes, i, size, tally);
  return scalar::Finish(tally, size, well_formed);
}

// Whole 64-byte windows: which bytes begin a character, which are ASCII and
// which are lone breaks is found once for the window, so that each step of
// four characters only shifts masks and looks up its table entry. A step
// stops before a lone break, which is then written as CR LF.
DIDE_AVX2 char16_t* ConvertUtf8Avx2(const unsigned char* bytes, std::size_t size, char16_t* out,
                                    Breaks breaks) {
  const bool normalise = breaks == Breaks::kCrLf;
  const unsigned char* p = bytes;
  const unsigned char* const end = bytes + size;
  // The byte after the window is read too.
  while (end - p > 64) {
    const Block block(p);
    const std::uint64_t high = Block::Join(block.lo, block.hi);
    const std::uint64_t lone =
        normalise ? LoneBreaks(block, p > bytes && p[-1] == kCRByte, p[64] == kLFByte) : 0;
    if ((high | lone) == 0) {
      for (int k = 0; k < 64; k += 16)
        Widen16(p + k, out + k);
      p += 64;
      out += 64;
      continue;
    }
    // Bit i: byte i + 1 begins a character, i.e. byte i ends one.
    const std::uint64_t ends = block.NotContinuation() >> 1;
    std::size_t at = 0;
    // Each step reads sixteen bytes and sees twelve, all in the window.
    while (at <= 48) {
      const std::uint64_t lone_ahead = lone >> at;
      if (lone_ahead & 1) {
        *out++ = u'\r';
        *out++ = u'\n';
        ++at;
        continue;
      }
      // Each of those reads sixteen bytes at `at` + 12 and sees 24, all in
      // the window.
      if (at <= 36 && (static_cast<std::uint32_t>(ends >> at) & 0xFFFFFF) == kEightThreeByteEnds &&
          (lone_ahead & 0xFFFFFF) == 0) {
        WriteEightThreeByte(p + at, out);
        at += 24;
        out += 8;
        continue;
      }
      std::uint32_t step_ends = static_cast<std::uint32_t>(ends >> at) & 0xFFF;
      if (lone_ahead & 0xFFFF) {
        step_ends &= (1u << std::countr_zero(lone_ahead)) - 1;  // up to the break
      } else if ((high >> at & 0xFFFF) == 0) {
        Widen16(p + at, out);
        at += 16;
        out += 16;
        continue;
      }
      const Step step = kSteps[step_ends];
      WriteStep(p + at, step, out);
      at += step.bytes;
      out += step.characters;
      if (step.characters < 4 && !(lone >> at & 1)) {
        char16_t* o = out;
        at = static_cast<std::size_t>(scalar::ConvertCharacter(p + at, o) - p);  // four bytes
        out = o;
      }
    }
    p += at;
  }
  return scalar::ConvertUtf8(p, end, out, normalise, p > bytes && p[-1] == kCRByte, false);
}

}  // namespace dide::simd

#endif  // DIDE_HAVE_AVX2_KERNELS

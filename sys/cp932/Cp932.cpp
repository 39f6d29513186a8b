// The code page 932 conversion, as Cp932Reference.cpp defines it (see there
// for what Windows does), shaped for speed: a load converts whole files of up
// to 64 MiB.
//
// Decoding goes 64 bytes at a time. Which bytes begin a character follows
// from where the lead bytes are, without walking the characters one by one:
// a byte that is no lead byte always ends a character, so in a run of lead
// bytes the first, third, fifth... begin a pair and the others are its second
// byte (and the byte after an odd run is the second byte of the run's last
// pair, unless it is 00). Counting the second bytes gives the length; the
// characters are then looked up independently of each other. Encoding looks
// each code unit up without branches. Runs of ASCII are copied as they are.
#include "sys/cp932/Cp932.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "sys/cp932/Cp932Tables.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dide::cp932 {
namespace {

using tables::Bit;

constexpr std::uint64_t kOnes = 0x0101010101010101u;
// The word-at-a-time forms, used where SSE2 is not there, need these two.
[[maybe_unused]] constexpr std::uint64_t kHigh = 0x8080808080808080u;  // the high bit of each byte
[[maybe_unused]] constexpr std::uint64_t kUnitHighBits =
    0xFF80FF80FF80FF80u;  // any code unit >= 0080
constexpr std::size_t kBlock = 64;

// The bytes of a 64-byte block that the decoder tells apart, one bit a byte,
// the first byte lowest.
struct Masks {
  std::uint64_t high;   // 80..FF
  std::uint64_t leads;  // 81..9F, E0..FC
  std::uint64_t zeros;  // 00
  std::uint64_t crs;    // 0D
  std::uint64_t lfs;    // 0A
};

#if defined(__SSE2__)
std::uint64_t Bits16(__m128i test) {
  return static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(test)));
}

Masks MasksOf(const std::uint8_t* p) {
  Masks m{0, 0, 0, 0, 0};
  const __m128i sign = _mm_set1_epi8(static_cast<char>(0x80));
  for (int k = 0; k < 4; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    // With the high bit flipped, 81..9F is 01..1F and E0..FC is 60..7C as
    // signed bytes.
    const __m128i x = _mm_xor_si128(v, sign);
    const __m128i low_range = _mm_and_si128(_mm_cmpgt_epi8(x, _mm_setzero_si128()),
                                            _mm_cmplt_epi8(x, _mm_set1_epi8(0x20)));
    const __m128i high_range = _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8(0x5F)),
                                             _mm_cmplt_epi8(x, _mm_set1_epi8(0x7D)));
    const int at = 16 * k;
    m.high |= Bits16(v) << at;
    m.leads |= Bits16(_mm_or_si128(low_range, high_range)) << at;
    m.zeros |= Bits16(_mm_cmpeq_epi8(v, _mm_setzero_si128())) << at;
    m.crs |= Bits16(_mm_cmpeq_epi8(v, _mm_set1_epi8(0x0D))) << at;
    m.lfs |= Bits16(_mm_cmpeq_epi8(v, _mm_set1_epi8(0x0A))) << at;
  }
  return m;
}

// Sixteen ASCII bytes as sixteen code units.
void Widen16(const std::uint8_t* p, char16_t* out) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(v, _mm_setzero_si128()));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(v, _mm_setzero_si128()));
}
#else
// Without SSE2 (the 32-bit Windows build), eight bytes at a time in a word.
// Eight bytes as one word, the first byte lowest.
std::uint64_t Load8(const std::uint8_t* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  if constexpr (std::endian::native == std::endian::big) {
    word = __builtin_bswap64(word);
  }
  return word;
}

// The high bit of each byte that is a lead byte: 81..9F or E0..FC. Each range
// test adds to the low seven bits, which cannot carry into the next byte.
// (The tests hold this against tables::kLeadRow on every byte.)
std::uint64_t LeadBytes(std::uint64_t word) {
  const std::uint64_t low = word & ~kHigh;
  const std::uint64_t from81To9F = (low + 0x7F * kOnes) & ~(low + 0x60 * kOnes);  // 01..1F
  const std::uint64_t fromE0ToFC = (low + 0x20 * kOnes) & ~(low + 0x03 * kOnes);  // 60..7C
  return (from81To9F | fromE0ToFC) & word & kHigh;
}

// The high bit of each byte that is 00.
std::uint64_t ZeroBytes(std::uint64_t word) {
  return ~(((word & ~kHigh) + ~kHigh) | word) & kHigh;
}

// The high bits of the eight bytes as eight bits, the first byte lowest.
std::uint64_t GatherHighBits(std::uint64_t high) {
  return ((high >> 7) * 0x0102040810204080u) >> 56;
}

// The high bit of each byte equal to `b`.
std::uint64_t EqualBytes(std::uint64_t word, std::uint8_t b) {
  return ZeroBytes(word ^ (b * kOnes));
}

Masks MasksOf(const std::uint8_t* p) {
  Masks m{0, 0, 0, 0, 0};
  for (int k = 0; k < 8; ++k) {
    const std::uint64_t word = Load8(p + 8 * k);
    const int at = 8 * k;
    m.high |= GatherHighBits(word & kHigh) << at;
    m.leads |= GatherHighBits(LeadBytes(word)) << at;
    m.zeros |= GatherHighBits(ZeroBytes(word)) << at;
    m.crs |= GatherHighBits(EqualBytes(word, 0x0D)) << at;
    m.lfs |= GatherHighBits(EqualBytes(word, 0x0A)) << at;
  }
  return m;
}

void Widen16(const std::uint8_t* p, char16_t* out) {
  // Through a copy of its own, which `out` cannot overlap, so that the
  // compiler widens the bytes with whatever vector instructions it has.
  std::uint8_t ascii[16];
  std::memcpy(ascii, p, sizeof ascii);
  for (std::size_t k = 0; k < 16; ++k) {
    out[k] = ascii[k];
  }
}
#endif

// Which bytes of a block are the second byte of a pair. `carry` is 1 when
// the block's first byte follows a lead byte that begins a pair, and is set
// for the next block. (The odd-run arithmetic is that of finding escaped
// characters after runs of backslashes: a lead byte "escapes" the byte after
// it.)
std::uint64_t SecondBytes(const Masks& m, std::uint64_t& carry) {
  constexpr std::uint64_t kEven = 0x5555555555555555u;
  const std::uint64_t leads = m.leads & ~carry;  // a second byte begins no pair
  const std::uint64_t follows = leads << 1 | carry;
  const std::uint64_t oddStarts = leads & ~kEven & ~follows;
  const std::uint64_t evenRuns = oddStarts + leads;
  carry = evenRuns < leads ? 1 : 0;  // an odd run reaches the block's end
  const std::uint64_t seconds = (kEven ^ (evenRuns << 1)) & follows;
  // A lead byte followed by 00 stands alone; the 00 is a character.
  return seconds & ~m.zeros;
}

// Every one- and two-byte sequence at the index first * 256 + second for a
// pair (the first byte is a lead byte, at least 81) and first for a byte on
// its own: one load per character, whatever its length. Each entry holds the
// code unit in its low 16 bits and kUndefined where Windows does not define
// the sequence, so that OR-ing the entries together tells whether any was.
constexpr std::uint32_t kUndefined = 1u << 16;

struct DirectTable {
  std::uint32_t entries[65536];
};

// Filled in place: the table is too large for a stack.
void Fill(DirectTable& table) {
  for (std::size_t first = 0; first < 256; ++first) {
    const std::size_t row = tables::kLeadRow[first];
    table.entries[first] =
        tables::kUnits[0][first] | (Bit(tables::kDefinedBits, first) ? 0 : kUndefined);
    if (row == 0) {
      continue;
    }
    for (std::size_t second = 1; second < 256; ++second) {
      table.entries[first * 256 + second] =
          tables::kUnits[row][second] |
          (Bit(tables::kDefinedBits, row * 256 + second) ? 0 : kUndefined);
    }
  }
}

const DirectTable& Direct() {
  static DirectTable table;
  static const bool filled = (Fill(table), true);
  (void)filled;
  return table;
}

std::size_t Popcount(std::uint64_t bits) {
#if defined(__POPCNT__)
  return static_cast<std::size_t>(std::popcount(bits));
#else
  // Without the instruction (the x86-64 baseline), inline rather than a
  // call into the compiler's library.
  bits -= (bits >> 1) & 0x5555555555555555u;
  bits = (bits & 0x3333333333333333u) + ((bits >> 2) & 0x3333333333333333u);
  bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return static_cast<std::size_t>((bits * kOnes) >> 56);
#endif
}

// Writes the characters that begin at the set bits of `starts` within the
// block at p (those in `pairs` are pairs, whose second byte may be the one
// after the block), each of `lone` as CR LF. `seen` gathers the entries'
// kUndefined.
char16_t* WriteCharacters(const DirectTable& direct, const std::uint8_t* p, std::uint64_t starts,
                          std::uint64_t pairs, std::uint64_t lone, std::uint64_t high,
                          char16_t* out, std::uint32_t& seen_out) {
  constexpr std::uint64_t kEightPairs = 0x5555;
  std::uint32_t seen = 0;  // kept here, not in memory that `out` might be
  while (starts != 0) {
    const auto k = static_cast<unsigned>(std::countr_zero(starts));
    if (k <= kBlock - 16) {
      const std::uint64_t ahead = ~std::uint64_t{0} << k;
      // Sixteen characters that are ASCII bytes, none a lone break: at once.
      if (((high | lone | ~starts) >> k & 0xFFFF) == 0) {
        Widen16(p + k, out);
        out += 16;
        starts &= ahead << 16;
        continue;
      }
      // Eight pairs in a row (the run of a Japanese text): their lookups
      // do not wait for each other.
      if ((starts >> k & 0xFFFF) == kEightPairs && (pairs >> k & 0xFFFF) == kEightPairs) {
        const std::uint8_t* q = p + k;
        std::uint32_t entries[8];
        for (std::size_t j = 0; j < 8; ++j)
          entries[j] = direct.entries[std::size_t{q[2 * j]} << 8 | q[2 * j + 1]];
        for (std::size_t j = 0; j < 8; ++j) {
          out[j] = static_cast<char16_t>(entries[j]);
          seen |= entries[j];
        }
        out += 8;
        starts &= ahead << 16;
        continue;
      }
    }
    if (lone >> k & 1) {
      *out++ = u'\r';
      *out++ = u'\n';
    } else {
      const std::size_t pair = pairs >> k & 1;
      const std::size_t index = (std::size_t{p[k]} << (8 * pair)) | (p[k + 1] & (0 - pair));
      const std::uint32_t entry = direct.entries[index];
      *out++ = static_cast<char16_t>(entry);
      seen |= entry;
    }
    starts &= starts - 1;
  }
  seen_out |= seen;
  return out;
}

// Lone breaks among the characters of a block: CR not followed by LF, LF
// not preceded by CR. `cr_before` says the character before the block is a
// CR, `lf_after` that the one after it is an LF.
std::uint64_t LoneBreaks(std::uint64_t crs, std::uint64_t lfs, bool cr_before, bool lf_after) {
  const std::uint64_t lf_next = lfs >> 1 | std::uint64_t{lf_after} << 63;
  const std::uint64_t cr_previous = crs << 1 | std::uint64_t{cr_before};
  return (crs & ~lf_next) | (lfs & ~cr_previous);
}

// Where the blocks end: every block needs the byte after it, so the last
// bytes (at most 64) are left to a plain loop.
std::size_t BlocksEnd(std::size_t n) {
  return n > kBlock ? (n - 1) / kBlock * kBlock : 0;
}

// The passes of the two decodes. With `kControl`, the text ends before the
// first 00 and each lone CR or LF is written as CR LF; without, every byte is
// decoded as it is. With `out` null, only the code units are counted.
template <bool kControl>
struct Pass {
  std::size_t units = 0;
  bool defined = true;
  bool nul = false;  // with kControl: a 00 ended the text
};

template <bool kControl>
Pass<kControl> Run(std::span<const std::byte> bytes, char16_t* out) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::size_t n = bytes.size();
  const std::size_t blocksEnd = BlocksEnd(n);
  const DirectTable& direct = Direct();
  char16_t* const begin = out;
  Pass<kControl> pass;
  std::uint32_t seen = 0;  // the entries' kUndefined, OR-ed
  std::uint64_t carry = 0;
  bool cr_before = false;  // the last character before the block is a CR
  std::size_t i = 0;
  for (; i < blocksEnd; i += kBlock) {
    const std::uint8_t* block = p + i;
    const Masks m = MasksOf(block);
    const std::uint64_t carry_in = carry;
    const std::uint64_t seconds =
        (m.high | carry_in) == 0 ? (carry = 0, std::uint64_t{0}) : SecondBytes(m, carry);
    std::uint64_t starts = ~seconds;
    std::uint64_t lone = 0;
    std::uint64_t end_mask = ~std::uint64_t{0};
    if constexpr (kControl) {
      if (m.zeros != 0) {
        end_mask = (m.zeros & (0 - m.zeros)) - 1;  // the characters before the first 00
        starts &= end_mask;
      }
      // The byte after the block matters only after a CR, which no pair
      // takes: it then begins a character.
      const bool lf_after = block[kBlock] == 0x0A;
      lone = LoneBreaks(m.crs & starts, m.lfs & starts, cr_before, lf_after) & end_mask;
      cr_before = (m.crs & starts) >> 63 != 0;
    }
    if (out == nullptr) {
      const std::size_t characters = end_mask != ~std::uint64_t{0} ? Popcount(starts)
                                     : seconds == 0                ? kBlock
                                                                   : kBlock - Popcount(seconds);
      pass.units += characters + (lone == 0 ? 0 : Popcount(lone));
    } else {
      // A pair begins where its second byte follows; the last one's second
      // byte is the first of the next block, unless that is 00.
      const std::uint64_t last_pairs = carry != 0 && block[kBlock] != 0 ? 1 : 0;
      const std::uint64_t pairs = seconds >> 1 | last_pairs << 63;
      out = WriteCharacters(direct, block, starts, pairs, lone, m.high, out, seen);
    }
    if (kControl && end_mask != ~std::uint64_t{0}) {
      pass.nul = true;
      break;
    }
  }
  if (!pass.nul) {
    // A second byte that begins the rest was counted with its pair.
    i = blocksEnd + (carry != 0 && p[blocksEnd] != 0 ? 1 : 0);
    while (i < n) {
      const std::size_t pair = tables::kLeadRow[p[i]] != 0 && i + 1 < n && p[i + 1] != 0 ? 1 : 0;
      const std::uint8_t b = p[i];
      if constexpr (kControl) {
        if (b == 0) {
          pass.nul = true;
          break;
        }
        if (b == 0x0D || b == 0x0A) {
          const bool paired = b == 0x0D ? i + 1 < n && p[i + 1] == 0x0A : cr_before;
          cr_before = b == 0x0D;
          ++i;
          if (out == nullptr) {
            pass.units += paired ? 1 : 2;
          } else if (paired) {
            *out++ = static_cast<char16_t>(b);
          } else {
            *out++ = u'\r';
            *out++ = u'\n';
          }
          continue;
        }
        cr_before = false;
      }
      const std::size_t index = (std::size_t{b} << (8 * pair)) | (pair ? p[i + 1] : 0);
      if (out == nullptr) {
        ++pass.units;
      } else {
        const std::uint32_t entry = direct.entries[index];
        *out++ = static_cast<char16_t>(entry);
        seen |= entry;
      }
      i += 1 + pair;
    }
  }
  if (out != nullptr) {
    pass.units = static_cast<std::size_t>(out - begin);
  }
  pass.defined = (seen & kUndefined) == 0;
  return pass;
}

// Encoding goes sixteen code units at a time: a chunk of ASCII is narrowed
// at once, any other looked up unit by unit.
constexpr std::size_t kChunk = 16;

#if defined(__SSE2__)
bool AsciiChunk(const char16_t* p) {
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
  const __m128i high =
      _mm_and_si128(_mm_or_si128(a, b), _mm_set1_epi16(static_cast<short>(0xFF80)));
  return _mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) == 0xFFFF;
}

void NarrowChunk(const char16_t* p, std::byte* out) {
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(a, b));
}
#else
// Four code units as one word, the first lowest.
std::uint64_t Load4(const char16_t* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  if constexpr (std::endian::native == std::endian::big) {
    word = word << 48 | (word & 0xFFFF0000u) << 16 | (word >> 16 & 0xFFFF0000u) | word >> 48;
  }
  return word;
}

bool AsciiChunk(const char16_t* p) {
  std::uint64_t any = 0;
  for (std::size_t k = 0; k < kChunk; k += 4) {
    any |= Load4(p + k);
  }
  return (any & kUnitHighBits) == 0;
}

void NarrowChunk(const char16_t* p, std::byte* out) {
  for (std::size_t k = 0; k < kChunk; ++k) {
    out[k] = static_cast<std::byte>(p[k]);
  }
}
#endif

// Every code unit's bytes, one load a unit: the low 16 bits hold them (a
// lead byte above a trail byte, or the one byte), kTwoShift marks two bytes,
// kInexact a best-fit substitute or the default character.
constexpr int kTwoShift = 16;
constexpr std::uint32_t kInexact = 1u << 17;

struct EncodeTable {
  std::uint32_t entries[65536];
};

void Fill(EncodeTable& table) {
  for (std::size_t unit = 0; unit < 65536; ++unit) {
    const std::uint32_t value = tables::kEncoded[unit];
    table.entries[unit] = value | (value > 0xFF ? 1u << kTwoShift : 0) |
                          (Bit(tables::kExactBits, unit) ? 0 : kInexact);
  }
}

const EncodeTable& Encoding() {
  static EncodeTable table;
  static const bool filled = (Fill(table), true);
  (void)filled;
  return table;
}

}  // namespace

std::size_t DecodedLength(std::span<const std::byte> bytes) {
  return Run<false>(bytes, nullptr).units;
}

bool Decode(std::span<const std::byte> bytes, char16_t* out) {
  return Run<false>(bytes, out).defined;
}

ControlScan ScanForControl(std::span<const std::byte> bytes) {
  const Pass<true> pass = Run<true>(bytes, nullptr);
  return {pass.units, pass.nul};
}

bool DecodeForControl(std::span<const std::byte> bytes, char16_t* out) {
  return Run<true>(bytes, out).defined;
}

std::size_t EncodedLength(std::u16string_view text) {
  const char16_t* s = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0;
  std::size_t length = 0;
  for (; i + kChunk <= n; i += kChunk) {
    if (AsciiChunk(s + i)) {
      length += kChunk;
      continue;
    }
    for (std::size_t k = 0; k < kChunk; ++k) {
      length += std::size_t{1} + Bit(tables::kTwoByteBits, s[i + k]);
    }
  }
  for (; i < n; ++i) {
    length += std::size_t{1} + Bit(tables::kTwoByteBits, s[i]);
  }
  return length;
}

bool Encode(std::u16string_view text, std::byte* out) {
  const char16_t* s = text.data();
  const std::size_t n = text.size();
  const EncodeTable& table = Encoding();
  std::size_t i = 0;
  std::uint32_t seen = 0;  // the entries' kInexact, OR-ed
  // Each unit but the last may write a second byte that the next unit then
  // overwrites: the bytes still to come are at least one per unit. So the
  // chunks stop before the last unit.
  for (; i + kChunk < n; i += kChunk) {
    if (AsciiChunk(s + i)) {
      NarrowChunk(s + i, out);
      out += kChunk;
      continue;
    }
    for (std::size_t k = 0; k < kChunk; ++k) {
      const std::uint32_t entry = table.entries[s[i + k]];
      const std::uint32_t two = entry >> kTwoShift & 1;
      out[0] = static_cast<std::byte>(entry >> (8 * two));
      out[1] = static_cast<std::byte>(entry);
      out += 1 + two;
      seen |= entry;
    }
  }
  for (; i < n; ++i) {
    const std::uint32_t entry = table.entries[s[i]];
    if (entry >> kTwoShift & 1) {
      *out++ = static_cast<std::byte>(entry >> 8);
    }
    *out++ = static_cast<std::byte>(entry);
    seen |= entry;
  }
  return (seen & kInexact) == 0;
}

}  // namespace dide::cp932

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

namespace dide::cp932 {
namespace {

using tables::Bit;

constexpr std::uint64_t kOnes = 0x0101010101010101u;
constexpr std::uint64_t kHigh = 0x8080808080808080u;          // the high bit of each byte
constexpr std::uint64_t kUnitHighBits = 0xFF80FF80FF80FF80u;  // any code unit >= 0080
constexpr std::size_t kBlock = 64;

// Eight bytes as one word, the first byte lowest.
std::uint64_t Load8(const std::uint8_t* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  if constexpr (std::endian::native == std::endian::big) {
    word = __builtin_bswap64(word);
  }
  return word;
}

// Four code units as one word, the first lowest.
std::uint64_t Load4(const char16_t* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  if constexpr (std::endian::native == std::endian::big) {
    word = word << 48 | (word & 0xFFFF0000u) << 16 | (word >> 16 & 0xFFFF0000u) | word >> 48;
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

// Which of the 64 bytes at p are the second byte of a pair. `carry` is 1 when
// the first of them follows a lead byte that begins a pair, and is set for the
// next block. (The odd-run arithmetic is that of finding escaped characters
// after runs of backslashes: a lead byte "escapes" the byte after it.)
std::uint64_t SecondBytes(const std::uint8_t* p, std::uint64_t& carry) {
  std::uint64_t leads = 0;
  std::uint64_t zeros = 0;
  for (int k = 0; k < 8; ++k) {
    const std::uint64_t word = Load8(p + 8 * k);
    leads |= GatherHighBits(LeadBytes(word)) << (8 * k);
    zeros |= GatherHighBits(ZeroBytes(word)) << (8 * k);
  }
  constexpr std::uint64_t kEven = 0x5555555555555555u;
  leads &= ~carry;  // a second byte begins no pair, lead byte or not
  const std::uint64_t follows = leads << 1 | carry;
  const std::uint64_t oddStarts = leads & ~kEven & ~follows;
  const std::uint64_t evenRuns = oddStarts + leads;
  carry = evenRuns < leads ? 1 : 0;  // an odd run reaches the block's end
  const std::uint64_t seconds = (kEven ^ (evenRuns << 1)) & follows;
  // A lead byte followed by 00 stands alone; the 00 is a character.
  return seconds & ~zeros;
}

bool AllAscii64(const std::uint8_t* p) {
  std::uint64_t any = 0;
  for (int k = 0; k < 8; ++k) {
    any |= Load8(p + 8 * k);
  }
  return (any & kHigh) == 0;
}

// How many of the 4 code units at p are ASCII, up to the first that is not.
std::size_t AsciiUnits4(const char16_t* p) {
  const std::uint64_t high = Load4(p) & kUnitHighBits;
  return high == 0 ? 4 : static_cast<std::size_t>(std::countr_zero(high)) / 16;
}

// Where the character that begins with `first` (followed by `second`) is
// found in the flat tables::kUnits, and how many bytes it takes.
struct Sequence {
  std::size_t index;
  std::size_t length;
};

Sequence SequenceOf(std::uint8_t first, std::uint8_t second) {
  const std::size_t row = tables::kLeadRow[first];
  const std::size_t pair = (row != 0) & (second != 0);
  // Chosen by a mask rather than a branch: text mixes single bytes and pairs.
  const std::size_t mask = 0 - pair;
  return {((row * 256 + second) & mask) | (std::size_t{first} & ~mask), 1 + pair};
}

const char16_t* const kUnits = &tables::kUnits[0][0];

// Where the blocks end: every block needs the byte after it, so the last
// bytes (at most 64) are left to a plain loop.
std::size_t BlocksEnd(std::size_t n) {
  return n > kBlock ? (n - 1) / kBlock * kBlock : 0;
}

}  // namespace

std::size_t DecodedLength(std::span<const std::byte> bytes) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::size_t n = bytes.size();
  const std::size_t blocksEnd = BlocksEnd(n);
  std::size_t units = 0;
  std::uint64_t carry = 0;
  for (std::size_t i = 0; i < blocksEnd; i += kBlock) {
    if (carry == 0 && AllAscii64(p + i)) {
      units += kBlock;
      continue;
    }
    units += kBlock - static_cast<std::size_t>(std::popcount(SecondBytes(p + i, carry)));
  }
  // A second byte that begins the rest was counted with its pair.
  std::size_t i = blocksEnd + (carry != 0 && p[blocksEnd] != 0 ? 1 : 0);
  for (; i < n; ++units) {
    i += SequenceOf(p[i], i + 1 < n ? p[i + 1] : 0).length;
  }
  return units;
}

bool Decode(std::span<const std::byte> bytes, char16_t* out) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::size_t n = bytes.size();
  const std::size_t blocksEnd = BlocksEnd(n);
  std::uint32_t defined = 1;
  std::uint64_t carry = 0;
  for (std::size_t i = 0; i < blocksEnd; i += kBlock) {
    const std::uint8_t* block = p + i;
    if (carry == 0 && AllAscii64(block)) {
      // Through a copy of its own, which `out` cannot overlap, so that the
      // compiler widens the block with vector instructions.
      std::uint8_t ascii[kBlock];
      std::memcpy(ascii, block, kBlock);
      for (std::size_t k = 0; k < kBlock; ++k) {
        out[k] = ascii[k];
      }
      out += kBlock;
      continue;
    }
    // Each character is looked up from its first byte and the byte after
    // it, which for the last one is the first byte of the next block.
    for (std::uint64_t starts = ~SecondBytes(block, carry); starts != 0; starts &= starts - 1) {
      const auto k = static_cast<std::size_t>(std::countr_zero(starts));
      const std::size_t index = SequenceOf(block[k], block[k + 1]).index;
      *out++ = kUnits[index];
      defined &= tables::kDefinedBits[index >> 5] >> (index & 31);
    }
  }
  std::size_t i = blocksEnd + (carry != 0 && p[blocksEnd] != 0 ? 1 : 0);
  while (i < n) {
    const Sequence sequence = SequenceOf(p[i], i + 1 < n ? p[i + 1] : 0);
    *out++ = kUnits[sequence.index];
    defined &= tables::kDefinedBits[sequence.index >> 5] >> (sequence.index & 31);
    i += sequence.length;
  }
  return (defined & 1u) != 0;
}

std::size_t EncodedLength(std::u16string_view text) {
  const char16_t* s = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0;
  std::size_t length = 0;
  while (i < n) {
    if (s[i] < 0x80) {
      std::size_t ascii = 4;
      while (ascii == 4 && i + 4 <= n) {
        ascii = AsciiUnits4(s + i);
        i += ascii;
        length += ascii;
      }
      if (i >= n) {
        break;
      }
    }
    length += std::size_t{1} + Bit(tables::kTwoByteBits, s[i]);
    ++i;
  }
  return length;
}

bool Encode(std::u16string_view text, std::byte* out) {
  const char16_t* s = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0;
  std::uint32_t exact = 1;
  // Each unit but the last may write a second byte that the next unit then
  // overwrites: the bytes still to come are at least one per unit.
  while (i + 1 < n) {
    if (s[i] < 0x80) {
      std::size_t ascii = 4;
      while (ascii == 4 && i + 4 <= n) {
        ascii = AsciiUnits4(s + i);
        for (std::size_t k = 0; k < ascii; ++k) {
          out[k] = static_cast<std::byte>(s[i + k]);
        }
        out += ascii;
        i += ascii;
      }
      if (i + 1 >= n) {
        break;
      }
    }
    const char16_t unit = s[i];
    const std::uint16_t value = tables::kEncoded[unit];
    const bool two = value > 0xFF;
    out[0] = static_cast<std::byte>(two ? value >> 8 : value);
    out[1] = static_cast<std::byte>(value & 0xFF);
    out += std::size_t{1} + two;
    exact &= tables::kExactBits[unit >> 5] >> (unit & 31);
    ++i;
  }
  if (i < n) {
    const std::uint16_t value = tables::kEncoded[s[i]];
    if (value > 0xFF) {
      *out++ = static_cast<std::byte>(value >> 8);
    }
    *out = static_cast<std::byte>(value & 0xFF);
    exact &= Bit(tables::kExactBits, s[i]);
  }
  return (exact & 1u) != 0;
}

}  // namespace dide::cp932

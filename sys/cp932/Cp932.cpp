// The code page 932 conversion, as Cp932Reference.cpp defines it (see there
// for what Windows does), shaped for speed: a load converts whole files of up
// to 64 MiB. Runs of ASCII go eight bytes (four code units) at a time; every
// other character is a table lookup without branches, which needs the byte
// after it, so the last byte (code unit) of the input is converted on its own.
#include "sys/cp932/Cp932.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "sys/cp932/Cp932Tables.h"

namespace dide::cp932 {
namespace {

using tables::Bit;

constexpr std::uint64_t kByteHighBits = 0x8080808080808080u;  // any byte >= 80
constexpr std::uint64_t kUnitHighBits = 0xFF80FF80FF80FF80u;  // any unit >= 0080

std::uint64_t Load64(const void* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// The number of lanes before the first one marked in `high` (not zero), for
// lanes of `bits` bits in a word loaded from memory.
template <int bits>
std::size_t LanesBefore(std::uint64_t high) {
  if constexpr (std::endian::native == std::endian::little) {
    return static_cast<std::size_t>(std::countr_zero(high)) / bits;
  } else {
    return static_cast<std::size_t>(std::countl_zero(high)) / bits;
  }
}

// How many of the 8 bytes at p are ASCII, up to the first that is not.
std::size_t AsciiBytes8(const std::uint8_t* p) {
  const std::uint64_t high = Load64(p) & kByteHighBits;
  return high == 0 ? 8 : LanesBefore<8>(high);
}

// How many of the 4 code units at p are ASCII, up to the first that is not.
std::size_t AsciiUnits4(const char16_t* p) {
  const std::uint64_t high = Load64(p) & kUnitHighBits;
  return high == 0 ? 4 : LanesBefore<16>(high);
}

// Where the sequence starting with `first` (followed by `second`) is found in
// the flat tables::kUnits, and how many bytes it takes.
struct Sequence {
  std::size_t index;
  std::size_t length;
};

Sequence SequenceOf(std::uint8_t first, std::uint8_t second) {
  const std::size_t row = tables::kLeadRow[first];
  const bool pair = (row != 0) & (second != 0);
  return {pair ? row * 256 + second : first, std::size_t{1} + pair};
}

const char16_t* const kUnits = &tables::kUnits[0][0];

}  // namespace

std::size_t DecodedLength(std::span<const std::byte> bytes) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  std::size_t units = 0;
  while (i + 1 < n) {
    if (p[i] < 0x80) {
      std::size_t ascii = 8;
      while (ascii == 8 && i + 8 <= n) {
        ascii = AsciiBytes8(p + i);
        i += ascii;
        units += ascii;
      }
      if (i + 1 >= n) {
        break;
      }
    }
    i += SequenceOf(p[i], p[i + 1]).length;
    ++units;
  }
  return units + (n - i);  // a last byte on its own is one unit
}

bool Decode(std::span<const std::byte> bytes, char16_t* out) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  std::uint32_t defined = 1;
  while (i + 1 < n) {
    if (p[i] < 0x80) {
      std::size_t ascii = 8;
      while (ascii == 8 && i + 8 <= n) {
        ascii = AsciiBytes8(p + i);
        for (std::size_t k = 0; k < ascii; ++k) {
          out[k] = p[i + k];
        }
        out += ascii;
        i += ascii;
      }
      if (i + 1 >= n) {
        break;
      }
    }
    const Sequence sequence = SequenceOf(p[i], p[i + 1]);
    *out++ = kUnits[sequence.index];
    defined &= tables::kDefinedBits[sequence.index >> 5] >> (sequence.index & 31);
    i += sequence.length;
  }
  if (i < n) {
    *out = kUnits[p[i]];
    defined &= Bit(tables::kDefinedBits, p[i]);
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

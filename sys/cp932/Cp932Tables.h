#pragma once
// The conversion tables of code page 932. Cp932Tables.cpp is generated from
// the tables measured from Windows' own conversion (data/cp932/) by
// tools/gen-cp932-tables; the converter only looks values up in them.

#include <cstddef>
#include <cstdint>

namespace dide::cp932::tables {

// Lead bytes 81..9F and E0..FC.
inline constexpr int kLeadRows = 60;

// For each byte: 0 when it stands alone, else its row (1..kLeadRows) in kUnits.
extern const std::uint8_t kLeadRow[256];

// kUnits[0][b]: the code unit of byte b on its own (for a lead byte, the
// substitute Windows writes when no trail byte follows or the next byte is 00).
// kUnits[r][t]: the code unit of lead row r followed by trail byte t (t != 0).
// One table for both lets a pair and a single byte be looked up alike: the
// index is r * 256 + t for a pair and b for a single byte.
extern const char16_t kUnits[kLeadRows + 1][256];

// One bit per kUnits entry, set where Windows defines that byte sequence.
extern const std::uint32_t kDefinedBits[(kLeadRows + 1) * 256 / 32];

// The bytes for each UTF-16 code unit: a value up to FF is one byte, a larger
// one is a lead byte (high 8 bits) and a trail byte (low 8 bits). Surrogate
// code units map to the default character 3F, one for each unit.
extern const std::uint16_t kEncoded[65536];

// One bit per code unit, set where kEncoded holds two bytes.
extern const std::uint32_t kTwoByteBits[65536 / 32];

// One bit per code unit, set where its bytes decode back to the same unit:
// neither a best-fit substitute nor the default character.
extern const std::uint32_t kExactBits[65536 / 32];

inline bool Bit(const std::uint32_t* bits, std::size_t index) {
  return (bits[index >> 5] >> (index & 31)) & 1u;
}

}  // namespace dide::cp932::tables

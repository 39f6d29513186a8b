#pragma once
// Conversion between signed 32-bit integers and decimal (or hexadecimal) text,
// as the placement file stores its numbers.

#include <cstdint>
#include <string>
#include <string_view>

namespace dide {

// The integer a text denotes: optional leading spaces (U+0020 only), at most
// one sign, then decimal digits or a hexadecimal number with the prefix "$",
// "x", "X", "0x" or "0X", running to the end of the text. 0 for the empty
// text and for any text outside that syntax or out of range; never an error.
std::int32_t TextToInt(std::u16string_view text) noexcept;

// Plain decimal: "-" for a negative value, no "+", no blanks, no grouping.
std::u16string IntToText(std::int32_t value);

}  // namespace dide

#pragma once
// The UTF-16 rules every layer shares: the two halves of a surrogate pair
// and the code point a pair stands for.

#include <cstdint>

namespace dide {

inline constexpr char16_t kReplacementCharacter = 0xFFFD;

constexpr bool IsHighSurrogate(char16_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
constexpr bool IsLowSurrogate(char16_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}
constexpr bool IsSurrogate(char16_t c) {
  return c >= 0xD800 && c <= 0xDFFF;
}

constexpr std::uint32_t CodePointOfPair(char16_t high, char16_t low) {
  return 0x10000 + ((static_cast<std::uint32_t>(high) - 0xD800) << 10) +
         (static_cast<std::uint32_t>(low) - 0xDC00);
}
// The halves of a code point above U+FFFF.
constexpr char16_t HighSurrogateOf(std::uint32_t code_point) {
  return static_cast<char16_t>(0xD800 + ((code_point - 0x10000) >> 10));
}
constexpr char16_t LowSurrogateOf(std::uint32_t code_point) {
  return static_cast<char16_t>(0xDC00 + ((code_point - 0x10000) & 0x3FF));
}

}  // namespace dide

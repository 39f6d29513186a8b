#include "util/MyFunc.h"

namespace dide {
namespace {

int HexDigitValue(char16_t c) {
  if (c >= u'0' && c <= u'9')
    return c - u'0';
  if (c >= u'a' && c <= u'f')
    return c - u'a' + 10;
  if (c >= u'A' && c <= u'F')
    return c - u'A' + 10;
  return -1;
}

}  // namespace

std::int32_t TextToInt(std::u16string_view text) noexcept {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && text[i] == u' ')
    ++i;

  bool negative = false;
  if (i < n && (text[i] == u'+' || text[i] == u'-')) {
    negative = text[i] == u'-';
    ++i;
  }

  bool hex = false;
  if (i < n && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
    hex = true;
    i += 2;
  }

  if (i == n)
    return 0;  // no digits at all

  // The magnitude never needs more than 33 bits before the range check stops
  // it, so 64 bits cannot overflow.
  std::uint64_t magnitude = 0;
  if (hex) {
    for (; i < n; ++i) {
      const int digit = HexDigitValue(text[i]);
      if (digit < 0)
        return 0;
      magnitude = magnitude * 16 + static_cast<unsigned>(digit);
      if (magnitude > 0xFFFFFFFFu)
        return 0;
    }
    // The 32-bit pattern read as a signed number; "-" negates it modulo 2^32.
    std::uint32_t pattern = static_cast<std::uint32_t>(magnitude);
    if (negative)
      pattern = 0u - pattern;
    return static_cast<std::int32_t>(pattern);
  }

  const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
  for (; i < n; ++i) {
    const char16_t c = text[i];
    if (c < u'0' || c > u'9')
      return 0;
    magnitude = magnitude * 10 + static_cast<unsigned>(c - u'0');
    if (magnitude > limit)
      return 0;
  }
  if (negative)
    return static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(magnitude));
  return static_cast<std::int32_t>(magnitude);
}

std::u16string IntToText(std::int32_t value) {
  // The magnitude as unsigned, so that -2147483648 needs no special case.
  std::uint32_t magnitude =
      value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  char16_t digits[11];
  std::size_t start = sizeof digits / sizeof digits[0];
  do {
    digits[--start] = static_cast<char16_t>(u'0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0)
    digits[--start] = u'-';
  return std::u16string(digits + start, digits + sizeof digits / sizeof digits[0]);
}

}  // namespace dide

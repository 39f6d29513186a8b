#pragma once
// One character of UTF-8, the rules every layer shares. A position holds a
// well-formed character or a maximal ill-formed subpart (the longest start of
// a well-formed sequence that the bytes hold, or else one byte; Unicode,
// table 3-7); each subpart stands for one U+FFFD, so that ED A0 80 gives
// three, C0 80 two and F0 9F 98 at the end one.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace dide {

struct Utf8Step {
  std::size_t length;  // bytes, at least 1
  bool well_formed;    // a character, not a subpart to replace
};

// `left` (at least 1) is how many bytes there are from `p` on.
Utf8Step Utf8StepAt(const unsigned char* p, std::size_t left);

// The code point of the well-formed character of `length` bytes at `p`.
constexpr std::uint32_t Utf8CodePoint(const unsigned char* p, std::size_t length) {
  if (length == 1)
    return p[0];
  // The lead keeps 7 - length bits of the value, each continuation six.
  std::uint32_t value = p[0] & (0x7Fu >> length);
  for (std::size_t i = 1; i < length; ++i)
    value = (value << 6) | (p[i] & 0x3Fu);
  return value;
}

// Writes the one to four bytes of `code_point` and returns the end.
constexpr unsigned char* PutUtf8(std::uint32_t code_point, unsigned char* out) {
  if (code_point < 0x80) {
    *out++ = static_cast<unsigned char>(code_point);
  } else if (code_point < 0x800) {
    *out++ = static_cast<unsigned char>(0xC0 | (code_point >> 6));
    *out++ = static_cast<unsigned char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    *out++ = static_cast<unsigned char>(0xE0 | (code_point >> 12));
    *out++ = static_cast<unsigned char>(0x80 | ((code_point >> 6) & 0x3F));
    *out++ = static_cast<unsigned char>(0x80 | (code_point & 0x3F));
  } else {
    *out++ = static_cast<unsigned char>(0xF0 | (code_point >> 18));
    *out++ = static_cast<unsigned char>(0x80 | ((code_point >> 12) & 0x3F));
    *out++ = static_cast<unsigned char>(0x80 | ((code_point >> 6) & 0x3F));
    *out++ = static_cast<unsigned char>(0x80 | (code_point & 0x3F));
  }
  return out;
}

// A short text (a message, a path) as UTF-8, a lone surrogate as U+FFFD; the
// text layer's kernels convert the long ones.
std::string Utf8Of(std::u16string_view text);

}  // namespace dide

#include "text/Utf8.h"

#include <cstdint>
#include <cstring>

namespace dide {
namespace {

using Byte = unsigned char;

constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

// Length of the ASCII run at the start of [p, end), eight bytes at a time.
std::size_t AsciiRun(const Byte* p, const Byte* end) {
  const Byte* start = p;
  while (end - p >= 8) {
    std::uint64_t block;
    std::memcpy(&block, p, 8);
    if (block & kHighBits)
      break;
    p += 8;
  }
  while (p < end && *p < 0x80)
    ++p;
  return static_cast<std::size_t>(p - start);
}

bool IsContinuation(Byte b) {
  return (b & 0xC0) == 0x80;
}

// Checks the bytes and counts the UTF-16 code units they encode; -1 when they
// hold an ill-formed sequence. The ranges are those of well-formed UTF-8
// (Unicode, table 3-7): no overlong forms, no surrogates, nothing above
// U+10FFFF.
std::ptrdiff_t ValidateAndCount(const Byte* p, const Byte* end) {
  std::size_t units = 0;
  while (p < end) {
    const std::size_t run = AsciiRun(p, end);
    p += run;
    units += run;
    if (p == end)
      break;
    const Byte b0 = *p;
    const std::ptrdiff_t left = end - p;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      if (left < 2 || !IsContinuation(p[1]))
        return -1;
      p += 2;
      units += 1;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      if (left < 3)
        return -1;
      const Byte lo = b0 == 0xE0 ? 0xA0 : 0x80;
      const Byte hi = b0 == 0xED ? 0x9F : 0xBF;
      if (p[1] < lo || p[1] > hi || !IsContinuation(p[2]))
        return -1;
      p += 3;
      units += 1;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      if (left < 4)
        return -1;
      const Byte lo = b0 == 0xF0 ? 0x90 : 0x80;
      const Byte hi = b0 == 0xF4 ? 0x8F : 0xBF;
      if (p[1] < lo || p[1] > hi || !IsContinuation(p[2]) || !IsContinuation(p[3]))
        return -1;
      p += 4;
      units += 2;
    } else {
      return -1;  // a stray continuation byte, C0, C1 or F5..FF
    }
  }
  return static_cast<std::ptrdiff_t>(units);
}

// Converts bytes already known to be well-formed.
void ConvertValid(const Byte* p, const Byte* end, char16_t* out) {
  while (p < end) {
    const std::size_t run = AsciiRun(p, end);
    for (std::size_t k = 0; k < run; ++k)
      out[k] = p[k];
    p += run;
    out += run;
    if (p == end)
      break;
    const Byte b0 = *p;
    if (b0 < 0xE0) {
      *out++ = static_cast<char16_t>(((b0 & 0x1F) << 6) | (p[1] & 0x3F));
      p += 2;
    } else if (b0 < 0xF0) {
      *out++ = static_cast<char16_t>(((b0 & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
      p += 3;
    } else {
      const std::uint32_t cp =
          ((b0 & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
      const std::uint32_t v = cp - 0x10000;
      *out++ = static_cast<char16_t>(0xD800 + (v >> 10));
      *out++ = static_cast<char16_t>(0xDC00 + (v & 0x3FF));
      p += 4;
    }
  }
}

bool IsHighSurrogate(char16_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

}  // namespace

std::optional<std::u16string> DecodeUtf8Strict(std::span<const std::byte> bytes) {
  const Byte* begin = reinterpret_cast<const Byte*>(bytes.data());
  const Byte* end = begin + bytes.size();
  const std::ptrdiff_t units = ValidateAndCount(begin, end);
  if (units < 0)
    return std::nullopt;
  std::u16string text(static_cast<std::size_t>(units), u'\0');
  ConvertValid(begin, end, text.data());
  return text;
}

sys::ByteBuffer EncodeUtf8(std::u16string_view text, bool* exact) {
  const char16_t* begin = text.data();
  const char16_t* end = begin + text.size();

  // First the size, so that the bytes go into one buffer of exactly that size.
  std::size_t size = 0;
  bool all_exact = true;
  for (const char16_t* p = begin; p < end; ++p) {
    const char16_t c = *p;
    if (c < 0x80) {
      size += 1;
    } else if (c < 0x800) {
      size += 2;
    } else if (IsHighSurrogate(c) && p + 1 < end && IsLowSurrogate(p[1])) {
      size += 4;
      ++p;
    } else {
      if (IsHighSurrogate(c) || IsLowSurrogate(c))
        all_exact = false;
      size += 3;
    }
  }

  sys::ByteBuffer bytes(size);
  Byte* out = reinterpret_cast<Byte*>(bytes.Data());
  for (const char16_t* p = begin; p < end; ++p) {
    std::uint32_t c = *p;
    if (c < 0x80) {
      *out++ = static_cast<Byte>(c);
    } else if (c < 0x800) {
      *out++ = static_cast<Byte>(0xC0 | (c >> 6));
      *out++ = static_cast<Byte>(0x80 | (c & 0x3F));
    } else if (IsHighSurrogate(static_cast<char16_t>(c)) && p + 1 < end && IsLowSurrogate(p[1])) {
      const std::uint32_t cp = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00u);
      ++p;
      *out++ = static_cast<Byte>(0xF0 | (cp >> 18));
      *out++ = static_cast<Byte>(0x80 | ((cp >> 12) & 0x3F));
      *out++ = static_cast<Byte>(0x80 | ((cp >> 6) & 0x3F));
      *out++ = static_cast<Byte>(0x80 | (cp & 0x3F));
    } else {
      if (IsHighSurrogate(static_cast<char16_t>(c)) || IsLowSurrogate(static_cast<char16_t>(c))) {
        c = 0xFFFD;  // a lone surrogate has no UTF-8 form
      }
      *out++ = static_cast<Byte>(0xE0 | (c >> 12));
      *out++ = static_cast<Byte>(0x80 | ((c >> 6) & 0x3F));
      *out++ = static_cast<Byte>(0x80 | (c & 0x3F));
    }
  }
  if (exact)
    *exact = all_exact;
  return bytes;
}

}  // namespace dide

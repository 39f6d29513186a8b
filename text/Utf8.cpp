#include "text/Utf8.h"

#include <cstdint>

#include "text/Pieces.h"

namespace dide {
namespace {

using Byte = unsigned char;

bool IsHighSurrogate(char16_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

}  // namespace

std::optional<std::u16string> DecodeUtf8Strict(std::span<const std::byte> bytes) {
  const Utf8Pieces pieces(reinterpret_cast<const Byte*>(bytes.data()), bytes.size());
  if (!pieces.WellFormed())
    return std::nullopt;
  return pieces.Text();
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

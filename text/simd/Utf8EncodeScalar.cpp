// The scalar reference of the UTF-8 encode, one unit or pair at a time.
#include <cstdint>

#include "text/Characters.h"
#include "text/simd/Utf8Encode.h"

namespace dide::simd {
namespace scalar {
// `count` is the end index of the text, not a length from `begin`. The totals are added to what
// `size` already holds and `exact` is only ever cleared, so a caller can pass in the sums of an
// earlier part.
void SizeAsUtf8(const char16_t* text, std::size_t begin, std::size_t count, Utf8Size& size) {
  for (std::size_t i = begin; i < count; ++i) {
    const char16_t c = text[i];
    if (c < 0x80) {
      size.bytes += 1;
    } else if (c < 0x800) {
      size.bytes += 2;
    } else if (IsHighSurrogate(c) && i + 1 < count && IsLowSurrogate(text[i + 1])) {
      size.bytes += 4;
      ++i;
    } else {
      // Three bytes is also what EncodeCharacter writes for a lone surrogate, as U+FFFD, so the
      // size still matches the output.
      if (IsHighSurrogate(c) || IsLowSurrogate(c))
        size.exact = false;
      size.bytes += 3;
    }
  }
}

// Returns the index of the next unread unit and moves `out` past the bytes written, at most four;
// the caller provides the room.
std::size_t EncodeCharacter(const char16_t* text, std::size_t i, std::size_t count,
                            unsigned char*& out) {
  std::uint32_t c = text[i];
  if (c < 0x80) {
    *out++ = static_cast<unsigned char>(c);
    return i + 1;
  }
  if (c < 0x800) {
    *out++ = static_cast<unsigned char>(0xC0 | (c >> 6));
    *out++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
    return i + 1;
  }
  if (IsHighSurrogate(static_cast<char16_t>(c)) && i + 1 < count && IsLowSurrogate(text[i + 1])) {
    // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written as F0 9F 98 80.
    const std::uint32_t cp = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
    *out++ = static_cast<unsigned char>(0xF0 | (cp >> 18));
    *out++ = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
    *out++ = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    return i + 2;
  }
  if (IsHighSurrogate(static_cast<char16_t>(c)) || IsLowSurrogate(static_cast<char16_t>(c)))
    c = 0xFFFD;  // a lone surrogate has no UTF-8 form
  *out++ = static_cast<unsigned char>(0xE0 | (c >> 12));
  *out++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
  *out++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
  return i + 1;
}

}  // namespace scalar
}  // namespace dide::simd

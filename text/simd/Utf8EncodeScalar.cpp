// The scalar reference of the UTF-8 encode, one unit or pair at a time.
#include <cstdint>

#include "text/simd/Utf8Encode.h"
#include "util/Utf16.h"
#include "util/Utf8.h"

namespace dide::simd {
namespace scalar {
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
      if (IsSurrogate(c))
        size.exact = false;
      size.bytes += 3;
    }
  }
}

std::size_t EncodeCharacter(const char16_t* text, std::size_t i, std::size_t count,
                            unsigned char*& out) {
  const char16_t c = text[i];
  if (IsHighSurrogate(c) && i + 1 < count && IsLowSurrogate(text[i + 1])) {
    out = PutUtf8(CodePointOfPair(c, text[i + 1]), out);
    return i + 2;
  }
  // A lone surrogate has no UTF-8 form.
  out = PutUtf8(IsSurrogate(c) ? kReplacementCharacter : c, out);
  return i + 1;
}

}  // namespace scalar
}  // namespace dide::simd

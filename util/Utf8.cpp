#include "util/Utf8.h"

#include "util/Utf16.h"

namespace dide {

Utf8Step Utf8StepAt(const unsigned char* p, std::size_t left) {
  const unsigned char b0 = p[0];
  if (b0 < 0x80)
    return {1, true};
  std::size_t length = 0;
  // The second byte's range follows the first: that is what rules out
  // overlong forms, surrogates and values above U+10FFFF.
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    lo = b0 == 0xE0 ? 0xA0 : 0x80;
    hi = b0 == 0xED ? 0x9F : 0xBF;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    lo = b0 == 0xF0 ? 0x90 : 0x80;
    hi = b0 == 0xF4 ? 0x8F : 0xBF;
  } else {
    return {1, false};  // a stray continuation byte, C0, C1 or F5..FF
  }
  // The sequence so far is a maximal subpart as long as each byte fits; the
  // first that does not (or the end) ends it, and is read again after it.
  for (std::size_t i = 1; i < length; ++i) {
    const bool fits = i < left && (i == 1 ? p[1] >= lo && p[1] <= hi : (p[i] & 0xC0) == 0x80);
    if (!fits)
      return {i, false};
  }
  return {length, true};
}

std::string Utf8Of(std::u16string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint32_t code_point = text[i];
    if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      code_point = CodePointOfPair(text[i], text[i + 1]);
      ++i;
    } else if (IsSurrogate(text[i])) {
      code_point = kReplacementCharacter;
    }
    unsigned char character[4];
    const unsigned char* end = PutUtf8(code_point, character);
    bytes.append(reinterpret_cast<const char*>(character),
                 static_cast<std::size_t>(end - character));
  }
  return bytes;
}

}  // namespace dide

#include "text/Utf8Replacing.h"

#include <cstdint>

#include "text/Characters.h"

namespace dide {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char b) {
  return (b & 0xC0) == 0x80;
}

// One character read from the bytes: its scalar value, or none for a maximal
// subpart that is replaced, and the bytes it took.
struct Character {
  std::uint32_t value;
  std::size_t length;
  bool replaced;
};

// The second byte's range follows the first (Unicode, table 3-7): that is
// what rules out overlong forms, surrogates and values above U+10FFFF.
Character ReadCharacter(const unsigned char* p, std::size_t left) {
  const unsigned char b0 = p[0];
  if (b0 < 0x80)
    return {b0, 1, false};
  std::size_t length = 0;
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
  std::uint32_t value = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
    value = b0 & 0x1Fu;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    value = b0 & 0x0Fu;
    lo = b0 == 0xE0 ? 0xA0 : 0x80;
    hi = b0 == 0xED ? 0x9F : 0xBF;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    value = b0 & 0x07u;
    lo = b0 == 0xF0 ? 0x90 : 0x80;
    hi = b0 == 0xF4 ? 0x8F : 0xBF;
  } else {
    return {kReplacement, 1, true};  // a stray continuation byte, C0, C1 or F5..FF
  }
  // The sequence so far is a maximal subpart as long as each byte fits; the
  // first that does not (or the end) ends it, and is read again after it.
  for (std::size_t i = 1; i < length; ++i) {
    const bool fits = i < left && (i == 1 ? p[1] >= lo && p[1] <= hi : IsContinuation(p[i]));
    if (!fits)
      return {kReplacement, i, true};
    value = (value << 6) | (p[i] & 0x3Fu);
  }
  return {value, length, false};
}

// Both passes walk the bytes the same way; `write` is null for the scan.
Utf8ReplacingScan Walk(const unsigned char* bytes, std::size_t size, Utf8TextForm form,
                       char16_t* write, char16_t** end) {
  Utf8ReplacingScan scan;
  const bool control = form == Utf8TextForm::kControl;
  auto put = [&](char16_t unit) {
    if (write)
      *write++ = unit;
    ++scan.units;
  };
  for (std::size_t at = 0; at < size;) {
    const unsigned char b = bytes[at];
    if (control && b == 0) {
      scan.cut = true;
      break;
    }
    if (control && (b == kCRByte || b == kLFByte)) {
      // A break outside a CR LF pair becomes the pair; the halves of a pair
      // stay as they are. CR and LF are always characters of their own, so
      // the byte next to one tells.
      const bool paired = b == kCRByte ? at + 1 < size && bytes[at + 1] == kLFByte
                                       : at > 0 && bytes[at - 1] == kCRByte;
      if (paired) {
        put(b);
      } else {
        put(kCR);
        put(kLF);
      }
      ++at;
      continue;
    }
    const Character c = ReadCharacter(bytes + at, size - at);
    scan.replaced = scan.replaced || c.replaced;
    if (c.value > 0xFFFF) {
      const std::uint32_t v = c.value - 0x10000;
      put(static_cast<char16_t>(0xD800 + (v >> 10)));
      put(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    } else {
      put(static_cast<char16_t>(c.value));
    }
    at += c.length;
  }
  if (end)
    *end = write;
  return scan;
}

}  // namespace

Utf8ReplacingScan ScanUtf8Replacing(const unsigned char* bytes, std::size_t size,
                                    Utf8TextForm form) {
  return Walk(bytes, size, form, nullptr, nullptr);
}

char16_t* DecodeUtf8Replacing(const unsigned char* bytes, std::size_t size, Utf8TextForm form,
                              char16_t* out) {
  char16_t* end = out;
  Walk(bytes, size, form, out, &end);
  return end;
}

}  // namespace dide

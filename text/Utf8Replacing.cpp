#include "text/Utf8Replacing.h"

#include <cstdint>

#include "text/Characters.h"
#include "util/Utf8.h"

namespace dide {
namespace {

// One character read from the bytes: its scalar value, or none for a maximal
// subpart that is replaced, and the bytes it took.
struct Character {
  std::uint32_t value;
  std::size_t length;
  bool replaced;
};

Character ReadCharacter(const unsigned char* p, std::size_t left) {
  const Utf8Step step = Utf8StepAt(p, left);
  if (!step.well_formed)
    return {kReplacementCharacter, step.length, true};
  return {Utf8CodePoint(p, step.length), step.length, false};
}

// Both passes walk the bytes the same way; `write` is null for the scan.
Utf8ReplacingScan Walk(const unsigned char* bytes, std::size_t size, Utf8Reading reading,
                       char16_t* write, char16_t** end) {
  Utf8ReplacingScan scan;
  const bool control = reading == Utf8Reading::kForControl;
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
      put(HighSurrogateOf(c.value));
      put(LowSurrogateOf(c.value));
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
                                    Utf8Reading reading) {
  return Walk(bytes, size, reading, nullptr, nullptr);
}

char16_t* DecodeUtf8Replacing(const unsigned char* bytes, std::size_t size, Utf8Reading reading,
                              char16_t* out) {
  char16_t* end = out;
  Walk(bytes, size, reading, out, &end);
  return end;
}

}  // namespace dide

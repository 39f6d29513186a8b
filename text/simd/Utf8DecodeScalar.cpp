// The scalar reference of the UTF-8 passes: one byte or one character at a
// time, written for clarity. The fast forms use its pieces for the bytes
// that do not fill a vector.
#include <cstdint>

#include "text/Characters.h"
#include "text/simd/Utf8Decode.h"

namespace dide::simd {
namespace scalar {
namespace {

bool IsContinuation(unsigned char b) {
  return (b & 0xC0) == 0x80;
}

}  // namespace

void TallyUtf8(const unsigned char* bytes, std::size_t begin, std::size_t end, Utf8Tally& tally) {
  for (std::size_t i = begin; i < end; ++i) {
    const unsigned char b = bytes[i];
    // On well-formed bytes every character has one byte that is no
    // continuation, and those of four bytes need two code units.
    tally.units += (IsContinuation(b) ? 0 : 1) + (b >= 0xF0 ? 1 : 0);
    if (tally.nul != static_cast<std::size_t>(-1))
      continue;
    if (b == 0) {
      tally.nul = i;
      tally.prefix_units = tally.units - 1;
    } else if (b == kCRByte) {
      ++tally.missing_halves;  // paid back if an LF follows
      tally.last_was_cr = true;
    } else {
      if (b == kLFByte) {
        if (tally.last_was_cr) {
          --tally.missing_halves;
        } else {
          ++tally.missing_halves;
        }
      }
      tally.last_was_cr = false;
    }
  }
}

Utf8Scan Finish(const Utf8Tally& tally, std::size_t size, bool well_formed) {
  Utf8Scan scan;
  scan.well_formed = well_formed;
  scan.units = tally.units;
  const bool has_nul = tally.nul != static_cast<std::size_t>(-1);
  scan.nul = has_nul ? tally.nul : size;
  scan.prefix_units = has_nul ? tally.prefix_units : tally.units;
  scan.prefix_missing_halves = tally.missing_halves;
  return scan;
}

// The ranges are those of well-formed UTF-8 (Unicode, table 3-7): no overlong
// forms, no surrogates, nothing above U+10FFFF.
bool ValidateUtf8(const unsigned char*& p, const unsigned char* until, const unsigned char* end) {
  while (p < until && p < end) {
    const unsigned char b0 = *p;
    const std::ptrdiff_t left = end - p;
    if (b0 < 0x80) {
      p += 1;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
      if (left < 2 || !IsContinuation(p[1]))
        return false;
      p += 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      if (left < 3)
        return false;
      const unsigned char lo = b0 == 0xE0 ? 0xA0 : 0x80;
      const unsigned char hi = b0 == 0xED ? 0x9F : 0xBF;
      if (p[1] < lo || p[1] > hi || !IsContinuation(p[2]))
        return false;
      p += 3;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      if (left < 4)
        return false;
      const unsigned char lo = b0 == 0xF0 ? 0x90 : 0x80;
      const unsigned char hi = b0 == 0xF4 ? 0x8F : 0xBF;
      if (p[1] < lo || p[1] > hi || !IsContinuation(p[2]) || !IsContinuation(p[3]))
        return false;
      p += 4;
    } else {
      return false;  // a stray continuation byte, C0, C1 or F5..FF
    }
  }
  return true;
}

const unsigned char* ConvertCharacter(const unsigned char* p, char16_t*& out) {
  const unsigned char b0 = *p;
  if (b0 < 0x80) {
    *out++ = b0;
    return p + 1;
  }
  if (b0 < 0xE0) {
    *out++ = static_cast<char16_t>(((b0 & 0x1F) << 6) | (p[1] & 0x3F));
    return p + 2;
  }
  if (b0 < 0xF0) {
    *out++ = static_cast<char16_t>(((b0 & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
    return p + 3;
  }
  const std::uint32_t cp =
      ((b0 & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
  *out++ = HighSurrogateOf(cp);
  *out++ = LowSurrogateOf(cp);
  return p + 4;
}

char16_t* ConvertUtf8(const unsigned char* p, const unsigned char* end, char16_t* out,
                      bool normalise, bool prev_cr, bool next_lf) {
  const unsigned char* const begin = p;
  while (p < end) {
    const unsigned char b = *p;
    if (normalise && (b == kCRByte || b == kLFByte)) {
      // A break outside a CR LF pair is written as the pair; the halves of a
      // pair are written as they are.
      const bool paired = b == kCRByte ? (p + 1 < end ? p[1] == kLFByte : next_lf)
                                       : (p > begin ? p[-1] == kCRByte : prev_cr);
      if (!paired) {
        *out++ = u'\r';
        *out++ = u'\n';
      } else {
        *out++ = b;
      }
      ++p;
      continue;
    }
    p = ConvertCharacter(p, out);
  }
  return out;
}

}  // namespace scalar
}  // namespace dide::simd

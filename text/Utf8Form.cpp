/*
 * Converts between UTF-8 that may hold generalised surrogates and UTF-16, repairs such bytes, and
 * finds where they may be cut. Both UTF-16 directions test the whole input first and convert it in
 * one kernel call if nothing in it needs special care. Otherwise reading, like repair, alternates
 * between a well-formed run taken in bulk and the single sequence that ended it, so each pass
 * advances. No state outlives a call: the pointer versions write to the caller's worst-case buffer
 * and return the end reached.
 */
#include "text/Utf8Form.h"

#include <cstdint>
#include <cstring>

#include "text/simd/Utf8Decode.h"
#include "text/simd/Utf8Encode.h"
#include "util/Utf16.h"
#include "util/Utf8.h"

namespace dide {
namespace {

using Byte = unsigned char;

constexpr Byte kCR = 0x0D;
constexpr Byte kLF = 0x0A;
constexpr Byte kReplacement[] = {0xEF, 0xBF, 0xBD};

bool IsContinuation(Byte b) {
  return (b & 0xC0) == 0x80;
}

// The unit of a surrogate in the generalised form at p (ED A0..BF 80..BF),
// or 0 when none begins there.
char16_t GeneralisedSurrogate(const Byte* p, const Byte* end) {
  if (end - p < 3 || p[0] != 0xED || p[1] < 0xA0 || p[1] > 0xBF || !IsContinuation(p[2]))
    return 0;
  // ED A0 80 gives D000 | 20 << 6 | 00 = D800, and ED B0 80 gives DC00. The result is at least
  // D800, so 0 is free to mean none.
  return static_cast<char16_t>(0xD000 | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
}

// The length of the maximal subpart at p, which begins no well-formed
// character.
std::size_t SubpartLength(const Byte* p, const Byte* end) {
  return Utf8StepAt(p, static_cast<std::size_t>(end - p)).length;
}

// The end of the well-formed characters from p on.
const Byte* WellFormedRun(const Byte* p, const Byte* end) {
  simd::scalar::ValidateUtf8(p, end, end);
  return p;
}

Byte* Put(Byte* out, const Byte* from, std::size_t size) {
  if (size != 0)
    std::memcpy(out, from, size);
  return out + size;
}

}  // namespace

std::size_t Utf8Cut(const Byte* bytes, std::size_t size, std::size_t at) {
  std::size_t cut = at;
  // A character is at most four bytes: a lead more than three bytes back
  // cannot reach `at`.
  std::size_t back = at;
  for (int i = 0; i < 3 && back > 0 && IsContinuation(bytes[back]); ++i)
    --back;
  // Still a continuation byte after three steps back means that these bytes belong to no
  // character, and the cut stays at `at`.
  if (!IsContinuation(bytes[back]))
    cut = back;
  if (cut > 0 && bytes[cut - 1] == kCR && bytes[cut] == kLF)
    --cut;
  // For ED A0 80 | ED B0 80 the cut moves before the high half, so both halves fall to the right
  // side.
  if (cut >= 3 && IsLowSurrogate(GeneralisedSurrogate(bytes + cut, bytes + size)) &&
      IsHighSurrogate(GeneralisedSurrogate(bytes + cut - 3, bytes + cut)))
    cut -= 3;
  // A cut of 0 would leave the left side empty, and a caller looping from cut to cut would never
  // advance.
  return cut == 0 ? at : cut;
}

Utf8Repair RepairUtf8(const Byte* bytes, std::size_t size, Byte* out, Surrogates surrogates) {
  const Byte* p = bytes;
  const Byte* const end = bytes + size;
  bool exact = true;
  while (p < end) {
    const Byte* run_end = WellFormedRun(p, end);
    out = Put(out, p, static_cast<std::size_t>(run_end - p));
    p = run_end;
    if (p == end)
      break;
    if (surrogates == Surrogates::kGeneralised) {
      const char16_t unit = GeneralisedSurrogate(p, end);
      // A nonzero unit proves that three bytes are there, so p + 3 is at most `end`.
      if (IsHighSurrogate(unit) && IsLowSurrogate(GeneralisedSurrogate(p + 3, end))) {
        const char16_t low = GeneralisedSurrogate(p + 3, end);
        // ED A0 BD ED B8 80 is D83D DE00, written as F0 9F 98 80; `exact` stays true.
        out = PutUtf8(CodePointOfPair(unit, low), out);
        p += 6;  // the two halves of one character, kept as it
        continue;
      }
    }
    exact = false;
    out = Put(out, kReplacement, sizeof kReplacement);
    const bool lone = surrogates == Surrogates::kGeneralised && GeneralisedSurrogate(p, end) != 0;
    // A lone surrogate is skipped whole and yields one U+FFFD; by subparts its three bytes would
    // yield three.
    p += lone ? 3 : SubpartLength(p, end);
  }
  return {out, exact};
}

Utf16FromForm Utf16FromUtf8Form(const Byte* bytes, std::size_t size, char16_t* out) {
  if (simd::ScanUtf8(bytes, size).well_formed)
    return {simd::ConvertUtf8(bytes, size, out, simd::Breaks::kAsTheyAre), true};
  const Byte* p = bytes;
  const Byte* const end = bytes + size;
  bool exact = true;
  while (p < end) {
    const Byte* run_end = WellFormedRun(p, end);
    out =
        simd::ConvertUtf8(p, static_cast<std::size_t>(run_end - p), out, simd::Breaks::kAsTheyAre);
    p = run_end;
    if (p == end)
      break;
    // Two generalised halves in a row need no case of their own: their units land side by side and
    // form the pair.
    if (const char16_t unit = GeneralisedSurrogate(p, end)) {
      *out++ = unit;
      p += 3;
    } else {
      *out++ = kReplacementCharacter;
      p += SubpartLength(p, end);
      exact = false;
    }
  }
  return {out, exact};
}

std::u16string Utf16FromUtf8Form(std::string_view text) {
  const auto* bytes = reinterpret_cast<const Byte*>(text.data());
  // No byte makes more than one unit.
  std::u16string units(text.size(), u'\0');
  const Utf16FromForm made = Utf16FromUtf8Form(bytes, text.size(), units.data());
  units.resize(static_cast<std::size_t>(made.end - units.data()));
  return units;
}

Byte* Utf8FormFromUtf16(const char16_t* units, std::size_t count, Byte* out) {
  const simd::Utf8Size size = simd::SizeAsUtf8(units, count);
  if (size.exact) {
    simd::EncodeAsUtf8(units, count, out);
    return out + size.bytes;
  }
  for (std::size_t i = 0; i < count;) {
    const char16_t unit = units[i];
    const bool paired = IsHighSurrogate(unit) && i + 1 < count && IsLowSurrogate(units[i + 1]);
    // A low surrogate seen here is lone, since the other branch steps over both units of a pair.
    if ((IsHighSurrogate(unit) || IsLowSurrogate(unit)) && !paired) {
      out = PutUtf8(unit, out);  // the generalised form
      ++i;
    } else {
      i = simd::scalar::EncodeCharacter(units, i, count, out);
    }
  }
  return out;
}

std::string Utf8FormFromUtf16(std::u16string_view text) {
  std::string bytes(3 * text.size(), '\0');
  Byte* end = Utf8FormFromUtf16(text.data(), text.size(), reinterpret_cast<Byte*>(bytes.data()));
  bytes.resize(static_cast<std::size_t>(end - reinterpret_cast<Byte*>(bytes.data())));
  return bytes;
}

}  // namespace dide

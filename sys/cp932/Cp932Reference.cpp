// What Windows does with code page 932 (MultiByteToWideChar and
// WideCharToMultiByte, code page 932, no flags), measured under Wine 8 for
// every single byte, every lead byte pair and every BMP code point (the tables
// in data/cp932/), and for longer sequences with tools/cp932-probe:
// - A lead byte (81..9F, E0..FC) followed by any byte other than 00 is read
//   as a pair giving one code unit, also where the second byte is no valid
//   trail byte: 81 0A 41 gives 30FB 0041, the 0A is swallowed.
// - A lead byte followed by 00, or at the very end, gives its substitute
//   U+30FB on its own; the 00 then gives 0000 (81 00 41 gives 30FB 0000 0041).
// - Every surrogate code unit, paired or lone, is written as one "?" (3F) and
//   counts as the default character: D83D DE00 gives 3F 3F.
#include "sys/cp932/Cp932Reference.h"

#include <cstdint>
#include <string>

#include "sys/cp932/Cp932Tables.h"

namespace dide::cp932::reference {
namespace {

using tables::Bit;

struct Sequence {
  std::size_t length;  // bytes read: 1 or 2
  std::size_t index;   // into tables::kUnits and tables::kDefinedBits
};

Sequence SequenceAt(std::span<const std::byte> bytes, std::size_t i) {
  const auto first = static_cast<std::uint8_t>(bytes[i]);
  const std::uint8_t row = tables::kLeadRow[first];
  if (row != 0 && i + 1 < bytes.size()) {
    const auto second = static_cast<std::uint8_t>(bytes[i + 1]);
    if (second != 0) {
      return {2, std::size_t{row} * 256 + second};
    }
  }
  return {1, first};
}

}  // namespace

std::size_t DecodedLength(std::span<const std::byte> bytes) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < bytes.size(); i += SequenceAt(bytes, i).length) {
    ++units;
  }
  return units;
}

bool Decode(std::span<const std::byte> bytes, char16_t* out) {
  bool defined = true;
  for (std::size_t i = 0; i < bytes.size();) {
    const Sequence sequence = SequenceAt(bytes, i);
    *out++ = (&tables::kUnits[0][0])[sequence.index];
    if (!Bit(tables::kDefinedBits, sequence.index)) {
      defined = false;
    }
    i += sequence.length;
  }
  return defined;
}

namespace {

struct ControlText {
  std::u16string text;
  bool defined = true;
  bool cut = false;
};

ControlText ControlTextOf(std::span<const std::byte> bytes) {
  std::u16string decoded(DecodedLength(bytes), u'\0');
  Decode(bytes, decoded.data());
  ControlText control;
  const std::size_t nul = decoded.find(u'\0');
  control.cut = nul != std::u16string::npos;
  if (control.cut)
    decoded.resize(nul);
  // Only the sequences of the characters kept count for exactness.
  for (std::size_t i = 0, kept = 0; kept < decoded.size(); ++kept) {
    const Sequence sequence = SequenceAt(bytes, i);
    control.defined = control.defined && Bit(tables::kDefinedBits, sequence.index);
    i += sequence.length;
  }
  for (std::size_t i = 0; i < decoded.size(); ++i) {
    const char16_t c = decoded[i];
    if (c == u'\r' && i + 1 < decoded.size() && decoded[i + 1] == u'\n') {
      control.text += u"\r\n";
      ++i;
    } else if (c == u'\r' || c == u'\n') {
      control.text += u"\r\n";
    } else {
      control.text += c;
    }
  }
  return control;
}

}  // namespace

std::size_t ControlLength(std::span<const std::byte> bytes, bool* cut) {
  const ControlText control = ControlTextOf(bytes);
  if (cut)
    *cut = control.cut;
  return control.text.size();
}

bool DecodeForControl(std::span<const std::byte> bytes, char16_t* out) {
  const ControlText control = ControlTextOf(bytes);
  control.text.copy(out, control.text.size());
  return control.defined;
}

std::size_t EncodedLength(std::u16string_view text) {
  std::size_t length = 0;
  for (const char16_t unit : text) {
    length += tables::kEncoded[unit] > 0xFF ? 2 : 1;
  }
  return length;
}

bool Encode(std::u16string_view text, std::byte* out) {
  bool exact = true;
  for (const char16_t unit : text) {
    const std::uint16_t value = tables::kEncoded[unit];
    if (value > 0xFF) {
      *out++ = static_cast<std::byte>(value >> 8);
    }
    *out++ = static_cast<std::byte>(value & 0xFF);
    if (!Bit(tables::kExactBits, unit)) {
      exact = false;
    }
  }
  return exact;
}

}  // namespace dide::cp932::reference

#pragma once
// Code page 932 (Windows' Shift_JIS), converted exactly as Windows converts it:
// the same code units for every byte sequence, the same substitutes for the
// sequences it does not define, and the same best-fit substitutes and default
// character "?" when encoding. Plain C++, no system calls: the Linux build
// uses it as its ANSI code page, and the Windows tests hold it against
// Windows' own conversion.

#include <cstddef>
#include <span>
#include <string_view>

namespace dide::cp932 {

// The number of UTF-16 code units that Decode writes for `bytes`.
std::size_t DecodedLength(std::span<const std::byte> bytes);

// Writes DecodedLength(bytes) code units to `out`. Returns false when a byte
// sequence that code page 932 does not define was replaced by its substitute.
bool Decode(std::span<const std::byte> bytes, char16_t* out);

// A load's decode: the text before the first 00 byte, each CR not followed
// by LF and each LF not preceded by CR written as CR LF (a CR or LF that is
// the second byte of a pair is no break). Codes 00, 0A and 0D come from those
// bytes on their own and from nothing else.
struct ControlScan {
  std::size_t units = 0;  // the code units DecodeForControl writes
  bool cut = false;       // a 00 byte ended the text before the bytes did
};
ControlScan ScanForControl(std::span<const std::byte> bytes);

// Writes ScanForControl(bytes).units code units to `out`. Returns false when
// a byte sequence before the cut that code page 932 does not define was
// replaced by its substitute.
bool DecodeForControl(std::span<const std::byte> bytes, char16_t* out);

// The number of bytes that Encode writes for `text`.
std::size_t EncodedLength(std::u16string_view text);

// Writes EncodedLength(text) bytes to `out`. Returns false when a character
// had no exact mapping (a best-fit substitute or "?" was written; a lone
// surrogate, and any pair, always counts as inexact).
bool Encode(std::u16string_view text, std::byte* out);

}  // namespace dide::cp932

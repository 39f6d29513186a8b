#pragma once
// Slow, plain forms of the rules the program follows, written from the rules
// themselves and not from the program's code: the fuzz targets and the fault
// tests hold the program against them. Speed does not matter here, clarity
// does; each function does one thing the obvious way.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text/TextEncoding.h"

namespace dide::reference {

using Bytes = std::vector<unsigned char>;

std::span<const std::byte> AsSpan(const Bytes& bytes);
Bytes ToBytes(std::span<const std::byte> bytes);

// The integer syntax of the placement file: blanks, a sign, a base prefix,
// digits to the end, and the range rules; 0 for anything else.
std::int32_t TextToInt(std::u16string_view text);
// Plain decimal, "-" for a negative value.
std::u16string IntToText(std::int32_t value);

// The byte-order marks, compared in their order; no mark is ANSI.
struct Detected {
  const TextEncoding* encoding;
  std::size_t mark_size;
};
Detected Detect(const Bytes& bytes);

// UTF-8 as the Unicode standard defines it, one code point at a time;
// nullopt for any ill-formed sequence anywhere.
std::optional<std::u16string> DecodeUtf8(std::span<const unsigned char> bytes);
// UTF-8 of a text; a lone surrogate becomes U+FFFD. `exact` is false when
// one was met.
Bytes EncodeUtf8(std::u16string_view text, bool* exact = nullptr);

// UTF-8 read leniently, one U+FFFD for each maximal subpart of an ill-formed
// sequence (the Unicode standard's "substitution of maximal subparts"). With
// `generalised`, ED A0..BF 80..BF is no ill-formed sequence but the lone
// surrogate it stands for, as in a UTF-8 control's text. `exact` is false
// when a U+FFFD was made for something else.
std::u16string DecodeUtf8Lenient(std::span<const unsigned char> bytes, bool generalised,
                                 bool* exact = nullptr);
// The UTF-8 form of a UTF-8 control: a lone surrogate in the generalised
// three-byte form, a pair as one four-byte character.
Bytes EncodeUtf8Form(std::u16string_view text);

std::u16string DecodeUtf16(std::span<const unsigned char> bytes, bool little_endian);
Bytes EncodeUtf16(std::u16string_view text, bool little_endian);

// Every break becomes CR LF: CR LF stays, a lone CR and a lone LF each become
// CR LF.
std::u16string NormaliseLineBreaks(std::u16string_view text);

// The bytes after the mark as text; `complete` is false where something of
// the bytes did not become text as itself (ill-formed UTF-8, bytes the ANSI
// code page does not define). The ANSI code page is 65001 here.
struct Decoded {
  std::u16string text;
  bool complete = true;
};
Decoded Decode(const TextEncoding& encoding, std::span<const unsigned char> bytes);
// UTF-8 read as the ANSI code page 65001 reads it: each ill-formed sequence
// becomes U+FFFD, one for each maximal subpart; `complete` is false when one
// was replaced.
Decoded DecodeUtf8Replacing(std::span<const unsigned char> bytes);

// A text in an encoding, without the mark. `exact` is false when some
// character could not be written as itself.
struct Encoded {
  Bytes bytes;
  bool exact = true;
};
Encoded Encode(const TextEncoding& encoding, std::u16string_view text);

// What a load puts into a control: detection, decoding, CR LF breaks, and
// nothing from the first U+0000 on. `complete` is false when the control
// does not hold everything the file holds.
struct Loaded {
  const TextEncoding* encoding;
  std::u16string text;
  bool complete;
};
Loaded Load(const Bytes& file);

// The mark (the encoding always writes it) followed by the text.
Bytes FileBytes(const TextEncoding& encoding, std::u16string_view text);

// The line view of a control's text: lines are the pieces between CR LF
// pairs; a last line that is empty is not counted.
std::vector<std::u16string> LinesOf(std::u16string_view text);
std::int32_t Count(std::u16string_view text);
std::u16string Line(std::u16string_view text, std::int32_t i);  // cut to 4096
// Appends S as the new last line of `text`; returns Count before.
std::int32_t Add(std::u16string& text, std::u16string_view line);

// The window's bounds as the placement file gives them.
struct Bounds {
  std::int32_t left = 50, top = 50, width = 320, height = 240;
  friend bool operator==(const Bounds&, const Bounds&) = default;
};
// `file` is nullopt when there is no file to read. Only the lines that end
// within its first 4 KiB count.
Bounds PlacementFromFile(const std::optional<Bytes>& file);
// What the close writes into the placement file.
Bytes PlacementFileFor(const Bounds& bounds);

// Whether a text written in `encoding` (its mark first) reads back as the
// same text: every character has its exact form there, and the bytes are not
// taken for another encoding's mark. UTF-8 keeps everything.
bool KeepsEveryCharacter(const TextEncoding& encoding, std::u16string_view text);

// The bytes the close writes for the editor's text: UTF-8 with its mark when
// the file was read as UTF-8, else the ANSI code page, unless the code page
// cannot keep every character of it, then UTF-8 with its mark too.
Bytes WorkingFileFor(const TextEncoding* recorded, std::u16string_view text);

// The status label for a recorded encoding.
std::u16string Label(const TextEncoding& encoding);

}  // namespace dide::reference

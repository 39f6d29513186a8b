#pragma once
// Bytes to text and text to bytes for the encodings this program reads and
// writes, and the detection of a file's encoding from its first bytes.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "sys/ByteBuffer.h"
#include "text/TextEncoding.h"

namespace dide {

struct DetectedEncoding {
  const TextEncoding* encoding;  // never null
  std::size_t mark_size;         // bytes to skip before the text
};

// EF BB BF is UTF8, then FF FE Unicode, then FE FF BigEndianUnicode; a file
// that begins with none of them whole is ANSI (the default), nothing skipped.
DetectedEncoding DetectEncoding(std::span<const std::byte> bytes);

struct DecodedText {
  std::u16string text;
  // False when the text does not hold all that the bytes did: ill-formed
  // UTF-8 (the text is then empty), or bytes the ANSI code page does not
  // define (replaced by its substitutes).
  bool complete = true;
};

// Decodes the bytes after the mark. Decoding never fails; throws
// std::bad_alloc when memory runs out. UTF7 and ASCII give an empty,
// incomplete text: this program never decodes with them.
DecodedText Decode(const TextEncoding& encoding, std::span<const std::byte> bytes);

struct EncodedText {
  sys::ByteBuffer bytes;
  // False when a character could not be written as itself (an ANSI best-fit
  // substitute or "?", or a lone surrogate written as U+FFFD in UTF-8).
  bool exact = true;
};

// Encodes a whole text, without the mark. Throws std::bad_alloc. UTF7 and
// ASCII give no bytes and exact false: this program never encodes with them.
EncodedText Encode(const TextEncoding& encoding, std::u16string_view text);

}  // namespace dide

#pragma once
// Bytes to text and text to bytes for the encodings this program reads and
// writes, and the detection of a file's encoding from its first bytes.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "sys/AnsiCodePage.h"
#include "sys/ByteBuffer.h"
#include "text/TextEncoding.h"
#include "text/Utf8.h"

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

// Encode in its two passes, for memory the caller has: making the encoder
// measures the bytes, Write writes them. The text must outlive the encoder.
class TextEncoder {
 public:
  // Throws std::bad_alloc.
  TextEncoder(const TextEncoding& encoding, std::u16string_view text);

  std::size_t Size() const { return size_; }
  // Writes the Size() bytes to `out`, which must hold as many, and returns
  // what Encode's `exact` would be.
  bool Write(std::span<std::byte> out) const;

 private:
  const TextEncoding& encoding_;
  std::u16string_view text_;
  std::optional<Utf8Encoder> utf8_;
  std::optional<sys::AnsiEncoder> ansi_;
  std::size_t size_ = 0;
};

}  // namespace dide

#pragma once
// A file's bytes made into the text a control holds, as a load needs it:
// decoded, every line break CR LF, and ending before the first U+0000. Where
// the encoding allows, the three steps are one: the sizes are counted first,
// then the text is written once, at its final size.

#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "text/Pieces.h"
#include "text/TextEncoding.h"

namespace dide {

struct ControlText {
  std::u16string text;
  // False when the text does not hold all that the bytes did: they were
  // ill-formed UTF-8 (the text is then empty), the ANSI code page met bytes
  // it does not define, or the text was cut at a U+0000.
  bool complete = true;
};

// A load's decode in its two passes, for memory the caller has: making the
// decoder measures the text, Write writes it. The bytes must outlive the
// decoder. DecodeForControl is this with memory of the text's own.
class ControlTextDecoder {
 public:
  // Throws std::bad_alloc.
  ControlTextDecoder(const TextEncoding& encoding, std::span<const std::byte> bytes);
  ControlTextDecoder(const ControlTextDecoder&) = delete;
  ControlTextDecoder& operator=(const ControlTextDecoder&) = delete;

  // Code units of the text.
  std::size_t Size() const { return size_; }
  // Writes the Size() units of the text to `out`, which must hold as many,
  // and returns what ControlText's `complete` would be.
  bool Write(std::span<char16_t> out) const;
  // The text in memory of its own. Throws std::bad_alloc.
  ControlText Take();

 private:
  std::optional<Utf8Pieces> utf8_;
  // The units of a UTF-16 file, or of a text decoded by other means (held
  // in `decoded_`).
  std::optional<UnitPieces> units_;
  std::u16string decoded_;
  // The ANSI code page's own two passes, where it has them.
  std::span<const std::byte> ansi_;
  bool ansi_passes_ = false;
  std::size_t size_ = 0;
  bool complete_ = true;
};

// The same text as NormaliseLineBreaks(Decode(encoding, bytes).text) up to
// its first U+0000. Throws std::bad_alloc.
ControlText DecodeForControl(const TextEncoding& encoding, std::span<const std::byte> bytes);

}  // namespace dide

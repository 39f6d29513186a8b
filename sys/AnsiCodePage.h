#pragma once
// The system's ANSI code page and the conversion between it and text. Windows
// names the code page (GetACP); where the system designates none (Linux), it
// is code page 932, converted exactly as Windows converts it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "util/ByteBuffer.h"

namespace dide::sys {

// The ANSI code page, read from the system at its first call and kept for the
// rest of the run.
std::uint32_t AnsiCodePage();

struct AnsiText {
  std::u16string text;
  // False when a byte sequence that the code page does not define was met and
  // replaced by the code page's substitute character.
  bool exact = true;
};

// Decodes bytes in the ANSI code page. Never fails for want of a mapping;
// throws std::bad_alloc when memory runs out.
AnsiText AnsiToText(std::span<const std::byte> bytes);

struct AnsiBytes {
  ByteBuffer bytes;
  // False when a character had no exact mapping and was written as its
  // best-fit substitute or as the default character "?".
  bool exact = true;
};

// Encodes text in the ANSI code page, with best-fit substitutes where the
// code page gives them and "?" otherwise. Throws std::bad_alloc when memory
// runs out.
AnsiBytes TextToAnsi(std::u16string_view text);

// A load's decode (see text/ControlText.h) in two passes, where the ANSI
// conversion has them (code page 932 on Linux): the text before the first
// U+0000, each lone CR or LF as CR LF. ScanAnsiForControl gives nullopt where
// it has not (Windows: there the text of AnsiToText is scanned instead).
struct AnsiControlScan {
  std::size_t units = 0;  // the code units DecodeAnsiForControl writes
  bool cut = false;       // a U+0000 ended the text before the bytes did
};
std::optional<AnsiControlScan> ScanAnsiForControl(std::span<const std::byte> bytes);
// Writes the scan's units to `out`; false when a byte sequence the code page
// does not define was replaced. Only where ScanAnsiForControl gave a scan.
bool DecodeAnsiForControl(std::span<const std::byte> bytes, char16_t* out);

// TextToAnsi in its two passes, for memory the caller has: making the encoder
// measures the bytes, Write writes them and tells whether they are exact.
// The text must outlive the encoder. Throws std::bad_alloc.
class AnsiEncoder {
 public:
  explicit AnsiEncoder(std::u16string_view text);

  std::size_t Size() const { return size_; }
  // Writes the Size() bytes to `out`, which must hold as many; false when a
  // character had no exact mapping.
  bool Write(std::byte* out) const;

 private:
  std::u16string_view text_;
  std::size_t size_ = 0;
  bool exact_ = true;  // where measuring tells
};

}  // namespace dide::sys

#pragma once
// A file's bytes made into the text a control holds, as a load needs it:
// decoded, every line break CR LF, and ending before the first U+0000. Where
// the encoding allows, the three steps are one: the sizes are counted first,
// then the text is written once, at its final size.

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "text/AnsiCodec.h"
#include "text/TextControl.h"
#include "text/TextEncoding.h"
#include "text/simd/Options.h"

namespace dide {

struct ControlText {
  std::u16string text;
  // False when the text does not hold all that the bytes did: they were
  // ill-formed UTF-8 (the text is then empty), the ANSI code page met bytes
  // it does not define (at 65001: ill-formed UTF-8, each sequence shown as
  // U+FFFD), or the text was cut at a U+0000.
  bool complete = true;
};

// A load's decode in its two passes, for memory the caller has: making the
// decoder measures the text, Write writes it. The bytes must outlive the
// decoder. DecodeForControl is this with memory of the text's own. `ansi`
// converts the ANSI encoding: the system's code page, unless a test names
// another.
class ControlTextDecoder {
 public:
  // Throws std::bad_alloc.
  ControlTextDecoder(const TextEncoding& encoding, std::span<const std::byte> bytes,
                     AnsiCodec ansi = AnsiCodec::System());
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
  enum class Source {
    kNone,      // nothing to write: ill-formed UTF-8, or an encoding never read
    kUtf8,      // the bytes up to `end_`, well-formed UTF-8
    kUnits,     // `end_` UTF-16 units at `units_`, in `order_`
    kReplacing  // ill-formed UTF-8 read as code page 65001 reads it
  };

  Source source_ = Source::kNone;
  std::span<const std::byte> bytes_;
  const unsigned char* units_ = nullptr;
  std::size_t end_ = 0;  // where the text stops: its first U+0000, or its end
  simd::UnitOrder order_ = simd::UnitOrder::kNative;
  // A text the ANSI code page decoded by the system's means; its breaks and
  // NUL are then found in the text.
  std::u16string decoded_;
  bool breaks_change_ = false;
  std::size_t size_ = 0;
  bool complete_ = true;
};

// The load's text of the bytes after the mark. Throws std::bad_alloc.
ControlText DecodeForControl(const TextEncoding& encoding, std::span<const std::byte> bytes,
                             AnsiCodec ansi = AnsiCodec::System());

// A text as a control holds it (a paste, an input method's text): up to its
// first U+0000, every break CR LF. Throws std::bad_alloc.
std::u16string ControlTextOf(std::u16string_view text);

// Receives a UTF-16 control's new text; false when the control could not take
// it (memory ran out).
using Utf16TextTaker = std::function<bool(std::u16string text)>;

// The load of a UTF-16 control: the bytes decoded by DecodeForControl, at
// once when they come in one piece of the announced `size`, else gathered
// until Finish; the text goes to `take` at Finish. Throws std::bad_alloc.
std::unique_ptr<TextLoad> LoadIntoUtf16Form(const TextEncoding& encoding, std::size_t size,
                                            Utf16TextTaker take,
                                            AnsiCodec ansi = AnsiCodec::System());

}  // namespace dide

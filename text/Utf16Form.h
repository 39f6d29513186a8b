#pragma once
// A file's bytes made into the text a UTF-16 control holds, as a load needs
// it: decoded, every line break CR LF, and ending before the first U+0000.
// Where the encoding allows, the three steps are one: the sizes are counted
// first, then the text is written once, at its final size.

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "text/AnsiCodec.h"
#include "text/TextControl.h"
#include "text/TextEncoding.h"

namespace dide {

struct DecodedText {
  std::u16string text;
  // False when the text does not hold all that the bytes did: they were
  // ill-formed UTF-8 (the text is then empty), the ANSI code page met bytes
  // it does not define (at 65001: ill-formed UTF-8, each sequence shown as
  // U+FFFD), or the text was cut at a U+0000.
  bool complete = true;
};

// The load's text of the bytes after the mark. Throws std::bad_alloc.
DecodedText DecodeForControl(const TextEncoding& encoding, std::span<const std::byte> bytes,
                             AnsiCodec ansi = AnsiCodec::System());

// A text as a control holds it (a paste, an input method's text): up to its
// first U+0000, every break CR LF. Throws std::bad_alloc.
std::u16string TextForControl(std::u16string_view text);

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

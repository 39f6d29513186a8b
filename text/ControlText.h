#pragma once
// A file's bytes made into the text a control holds, as a load needs it:
// decoded, every line break CR LF, and ending before the first U+0000. Where
// the encoding allows, the three steps are one: the sizes are counted first,
// then the text is written once, at its final size.

#include <cstddef>
#include <span>
#include <string>

#include "text/TextEncoding.h"

namespace dide {

struct ControlText {
  std::u16string text;
  // False when the text does not hold all that the bytes did: they were
  // ill-formed UTF-8 (the text is then empty), the ANSI code page met bytes
  // it does not define, or the text was cut at a U+0000.
  bool complete = true;
};

// The same text as NormaliseLineBreaks(Decode(encoding, bytes).text) up to
// its first U+0000. Throws std::bad_alloc.
ControlText DecodeForControl(const TextEncoding& encoding, std::span<const std::byte> bytes);

}  // namespace dide

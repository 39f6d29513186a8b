#pragma once
// The system's ANSI code page, and the system's own conversion between a
// code page and text. Code page 65001 (UTF-8) is converted by the text layer
// itself (text/AnsiCodec.h), the same on every system; the conversion here
// is for the other code pages, which only Windows has.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "util/ByteBuffer.h"

namespace dide::sys {

// UTF-8 as a code page.
inline constexpr std::uint32_t kUtf8CodePage = 65001;

// The ANSI code page, read from the system at its first call and kept for the
// rest of the run. Linux designates none; its system encoding is UTF-8, so it
// is kUtf8CodePage there.
std::uint32_t AnsiCodePage();

struct AnsiText {
  std::u16string text;
  // False when a byte sequence that the code page does not define was met and
  // replaced by the code page's substitute character.
  bool exact = true;
};

// Decodes bytes in `code_page` by the system's conversion. Never fails for
// want of a mapping; throws std::bad_alloc when memory runs out. Where the
// system has no such conversion (POSIX), the text is empty and not exact, so
// that whatever is built on it counts the load as one that fell short.
AnsiText AnsiToText(std::uint32_t code_page, std::span<const std::byte> bytes);

struct AnsiBytes {
  ByteBuffer bytes;
  // False when a character had no exact mapping and was written as its
  // best-fit substitute or as the default character "?".
  bool exact = true;
};

// Encodes text in `code_page` by the system's conversion, with best-fit
// substitutes where the code page gives them and "?" otherwise. Throws
// std::bad_alloc when memory runs out. Where the system has no such
// conversion (POSIX), there are no bytes and they are not exact, so that a
// save that keeps every character writes UTF-8 instead.
AnsiBytes TextToAnsi(std::uint32_t code_page, std::u16string_view text);

}  // namespace dide::sys

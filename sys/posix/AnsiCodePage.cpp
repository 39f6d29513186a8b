#include "sys/AnsiCodePage.h"

namespace dide::sys {

// Linux designates no ANSI code page; its system encoding is UTF-8, which is
// what every other program here reads and writes. So the ANSI code page is
// UTF-8, as on a Windows system set to use UTF-8 for its code page.
std::uint32_t AnsiCodePage() {
  return kUtf8CodePage;
}

// There is no other code page here, so nothing reaches these in the program;
// they answer "not exact" so that nothing is kept or written as if it were.
AnsiText AnsiToText(std::uint32_t, std::span<const std::byte> bytes) {
  return {std::u16string(), bytes.empty()};
}

AnsiBytes TextToAnsi(std::uint32_t, std::u16string_view text) {
  return {ByteBuffer(), text.empty()};
}

}  // namespace dide::sys

#include "sys/AnsiCodePage.h"

#include "sys/TextOfSize.h"
#include "sys/cp932/Cp932.h"

namespace dide::sys {

// Linux designates no ANSI code page. The program's users write Japanese, and
// its Windows build reads and writes code page 932 there, so the Linux build
// takes 932 too, converted exactly as Windows converts it: the same file reads
// the same on both.
std::uint32_t AnsiCodePage() {
  return 932;
}

AnsiText AnsiToText(std::span<const std::byte> bytes) {
  AnsiText result;
  result.text = TextOfSize(cp932::DecodedLength(bytes),
                           [&](char16_t* out) { result.exact = cp932::Decode(bytes, out); });
  return result;
}

AnsiBytes TextToAnsi(std::u16string_view text) {
  AnsiBytes result;
  result.bytes = ByteBuffer(cp932::EncodedLength(text));
  result.exact = cp932::Encode(text, result.bytes.Data());
  return result;
}

}  // namespace dide::sys

#include "sys/AnsiCodePage.h"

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
  result.text.resize(cp932::DecodedLength(bytes));
  result.exact = cp932::Decode(bytes, result.text.data());
  return result;
}

std::optional<AnsiControlScan> ScanAnsiForControl(std::span<const std::byte> bytes) {
  const cp932::ControlScan scan = cp932::ScanForControl(bytes);
  return AnsiControlScan{scan.units, scan.cut};
}

bool DecodeAnsiForControl(std::span<const std::byte> bytes, char16_t* out) {
  return cp932::DecodeForControl(bytes, out);
}

AnsiBytes TextToAnsi(std::u16string_view text) {
  const AnsiEncoder encoder(text);
  AnsiBytes result;
  result.bytes = ByteBuffer(encoder.Size());
  result.exact = encoder.Write(result.bytes.Data());
  return result;
}

AnsiEncoder::AnsiEncoder(std::u16string_view text)
    : text_(text), size_(cp932::EncodedLength(text)) {}

bool AnsiEncoder::Write(std::byte* out) const {
  return cp932::Encode(text_, out) && exact_;
}

}  // namespace dide::sys

#include "text/AnsiCodec.h"

#include <string>

#include "text/TextEncoding.h"
#include "text/TextOfSize.h"
#include "text/Utf8Replacing.h"
#include "text/simd/Utf8Decode.h"
#include "text/simd/Utf8Encode.h"

namespace dide {

AnsiCodec AnsiCodec::System() {
  return AnsiCodec(TextEncoding::ANSI().CodePage());
}

sys::AnsiText AnsiCodec::Decode(std::span<const std::byte> bytes) const {
  if (!IsUtf8())
    return sys::AnsiToText(code_page_, bytes);
  const auto* raw = reinterpret_cast<const unsigned char*>(bytes.data());
  // Almost every file is well-formed: the fast strict kernels first, the
  // replacing decoder only where they find a fault.
  const simd::Utf8Scan scan = simd::ScanUtf8(raw, bytes.size());
  if (scan.well_formed) {
    return {TextOfSize(scan.units,
                       [&](char16_t* out) {
                         simd::ConvertUtf8(raw, bytes.size(), out, simd::Breaks::kAsTheyAre);
                       }),
            true};
  }
  const Utf8ReplacingScan replacing = ScanUtf8Replacing(raw, bytes.size(), Utf8Reading::kWhole);
  std::u16string text = TextOfSize(replacing.units, [&](char16_t* out) {
    DecodeUtf8Replacing(raw, bytes.size(), Utf8Reading::kWhole, out);
  });
  return {std::move(text), !replacing.replaced};
}

sys::AnsiBytes AnsiCodec::Encode(std::u16string_view text) const {
  if (!IsUtf8())
    return sys::TextToAnsi(code_page_, text);
  const simd::Utf8Size size = simd::SizeAsUtf8(text.data(), text.size());
  sys::AnsiBytes result{ByteBuffer(size.bytes), size.exact};
  simd::EncodeAsUtf8(text.data(), text.size(),
                     reinterpret_cast<unsigned char*>(result.bytes.Data()));
  return result;
}

}  // namespace dide

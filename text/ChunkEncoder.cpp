#include "text/ChunkEncoder.h"

#include "sys/AnsiCodePage.h"
#include "text/Utf16.h"
#include "text/simd/Utf8Encode.h"

namespace dide {

std::span<const std::byte> ChunkEncoder::Encode(std::u16string_view chunk) {
  if (encoding_ == TextEncoding::UTF8()) {
    const simd::Utf8Size size = simd::SizeAsUtf8(chunk.data(), chunk.size());
    if (size.bytes > utf8_capacity_) {
      utf8_ = std::make_unique_for_overwrite<std::byte[]>(size.bytes);
      utf8_capacity_ = size.bytes;
    }
    simd::EncodeAsUtf8(chunk.data(), chunk.size(), reinterpret_cast<unsigned char*>(utf8_.get()));
    exact_ = exact_ && size.exact;
    return {utf8_.get(), size.bytes};
  }
  if (encoding_ == TextEncoding::ANSI()) {
    sys::AnsiBytes ansi = sys::TextToAnsi(chunk);
    exact_ = exact_ && ansi.exact;
    other_ = std::move(ansi.bytes);
  } else if (encoding_ == TextEncoding::Unicode()) {
    other_ = EncodeUtf16(chunk, ByteOrder::kLittleEndian);
  } else if (encoding_ == TextEncoding::BigEndianUnicode()) {
    other_ = EncodeUtf16(chunk, ByteOrder::kBigEndian);
  } else {
    // UTF7 and ASCII: never written by this program, as in Encode.
    other_ = sys::ByteBuffer();
    exact_ = exact_ && chunk.empty();
  }
  return other_.Span();
}

}  // namespace dide

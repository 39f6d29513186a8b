#include "text/ChunkEncoder.h"

#include <bit>

#include "sys/AnsiCodePage.h"
#include "text/simd/Utf16Units.h"
#include "text/simd/Utf8Encode.h"

namespace dide {

unsigned char* ChunkEncoder::Room(std::size_t bytes) {
  // Growing drops the old contents, as each chunk is written from the buffer's start.
  if (bytes > capacity_) {
    buffer_ = std::make_unique_for_overwrite<std::byte[]>(bytes);
    capacity_ = bytes;
  }
  return reinterpret_cast<unsigned char*>(buffer_.get());
}

std::span<const std::byte> ChunkEncoder::Encode(std::u16string_view chunk) {
  if (utf8_bytes_) {
    const simd::Utf8Size size = simd::SizeAsUtf8(chunk.data(), chunk.size());
    simd::EncodeAsUtf8(chunk.data(), chunk.size(), Room(size.bytes));
    exact_ = exact_ && size.exact;
    return {buffer_.get(), size.bytes};
  }
  if (encoding_ == TextEncoding::Unicode() || encoding_ == TextEncoding::BigEndianUnicode()) {
    // Writing a unit in the other byte order is the same swap as reading one.
    const simd::UnitOrder order = simd::OrderOfUnits(encoding_ == TextEncoding::Unicode());
    const std::size_t bytes = 2 * chunk.size();
    if (order == simd::UnitOrder::kNative)
      return {reinterpret_cast<const std::byte*>(chunk.data()), bytes};  // the units as they are
    simd::CopyUnits(reinterpret_cast<const unsigned char*>(chunk.data()), chunk.size(),
                    reinterpret_cast<char16_t*>(Room(bytes)), order, simd::Breaks::kAsTheyAre);
    return {buffer_.get(), bytes};
  }
  if (encoding_ == TextEncoding::ANSI()) {
    sys::AnsiBytes ansi = ansi_codec_.Encode(chunk);
    exact_ = exact_ && ansi.exact;
    ansi_ = std::move(ansi.bytes);
    return ansi_.Span();
  }
  // UTF7 and ASCII: this program never writes them.
  exact_ = exact_ && chunk.empty();
  return {};
}

}  // namespace dide

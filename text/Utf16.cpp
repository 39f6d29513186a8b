#include "text/Utf16.h"

#include <bit>

#include "sys/Parallel.h"
#include "text/Pieces.h"

namespace dide {
namespace {

// Whether the bytes of a unit in `order` are the other way round from this
// processor's.
bool Swapped(ByteOrder order) {
  const bool little = order == ByteOrder::kLittleEndian;
  return little != (std::endian::native == std::endian::little);
}

}  // namespace

std::u16string DecodeUtf16(std::span<const std::byte> bytes, ByteOrder order) {
  const std::size_t units = bytes.size() / 2;  // an odd last byte is ignored
  return UnitPieces(reinterpret_cast<const unsigned char*>(bytes.data()), units, Swapped(order),
                    false)
      .Copy(false);
}

sys::ByteBuffer EncodeUtf16(std::u16string_view text, ByteOrder order) {
  sys::ByteBuffer bytes(text.size() * 2);
  EncodeUtf16(text, order, bytes.Data());
  return bytes;
}

void EncodeUtf16(std::u16string_view text, ByteOrder order, std::byte* bytes) {
  // Writing a unit in the other byte order is the same swap as reading one.
  const auto* units = reinterpret_cast<const unsigned char*>(text.data());
  auto* out = reinterpret_cast<char16_t*>(bytes);
  const std::size_t pieces = sys::PiecesFor(text.size() * 2);
  sys::RunPieces(pieces, [&](std::size_t i) {
    const std::size_t from = text.size() / pieces * i;
    const std::size_t to = i + 1 == pieces ? text.size() : text.size() / pieces * (i + 1);
    simd::CopyUnits(units + 2 * from, to - from, out + from, Swapped(order), false);
  });
}

}  // namespace dide

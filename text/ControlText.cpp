#include "text/ControlText.h"

#include <bit>
#include <utility>

#include "text/Codec.h"
#include "text/Pieces.h"

namespace dide {
namespace {

const unsigned char* BytesOf(std::span<const std::byte> bytes) {
  return reinterpret_cast<const unsigned char*>(bytes.data());
}

ControlText FromUtf8(std::span<const std::byte> bytes) {
  const Utf8Pieces pieces(BytesOf(bytes), bytes.size());
  if (!pieces.WellFormed())
    return {std::u16string(), false};
  return {pieces.ControlText(), !pieces.HasNul()};
}

ControlText FromUtf16(std::span<const std::byte> bytes, bool swap) {
  // An odd last byte is half a code unit and is left out.
  const std::size_t count = bytes.size() / 2;
  const UnitPieces pieces(BytesOf(bytes), count, swap, true);
  return {pieces.Copy(true), pieces.Nul() == count};
}

// A text decoded by other means: kept as it is when no break needs a change.
ControlText FromText(std::u16string text, bool complete) {
  const UnitPieces pieces(reinterpret_cast<const unsigned char*>(text.data()), text.size(), false,
                          true);
  const bool whole = pieces.Nul() == text.size();
  if (pieces.MissingHalves() == 0) {
    text.resize(pieces.Nul());
    return {std::move(text), complete && whole};
  }
  return {pieces.Copy(true), complete && whole};
}

}  // namespace

ControlText DecodeForControl(const TextEncoding& encoding, std::span<const std::byte> bytes) {
  if (encoding == TextEncoding::UTF8())
    return FromUtf8(bytes);
  const bool little_endian_host = std::endian::native == std::endian::little;
  if (encoding == TextEncoding::Unicode())
    return FromUtf16(bytes, !little_endian_host);
  if (encoding == TextEncoding::BigEndianUnicode())
    return FromUtf16(bytes, little_endian_host);
  DecodedText decoded = Decode(encoding, bytes);
  return FromText(std::move(decoded.text), decoded.complete);
}

}  // namespace dide

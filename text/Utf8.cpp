/*
 * Decoding scans all the bytes first and makes text only if every piece was well-formed. Encoding
 * runs twice over the same pieces: the constructor measures them and turns the sizes into offsets,
 * then Write puts each piece at its own offset.
 */
#include "text/Utf8.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "sys/Parallel.h"
#include "text/Pieces.h"
#include "text/simd/Utf8Encode.h"

namespace dide {
namespace {

using Byte = unsigned char;

bool IsHighSurrogate(char16_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

}  // namespace

std::optional<std::u16string> DecodeUtf8Strict(std::span<const std::byte> bytes) {
  const Utf8Pieces pieces(reinterpret_cast<const Byte*>(bytes.data()), bytes.size());
  if (!pieces.WellFormed())
    return std::nullopt;
  return pieces.Text();
}

sys::ByteBuffer EncodeUtf8(std::u16string_view text, bool* exact) {
  const Utf8Encoder encoder(text);
  sys::ByteBuffer bytes(encoder.Size());
  encoder.Write(bytes.Data());
  if (exact)
    *exact = encoder.Exact();
  return bytes;
}

Utf8Encoder::Utf8Encoder(std::u16string_view text) : text_(text) {
  // In pieces, none cut between the halves of a surrogate pair; first the
  // size of each, so that the bytes go into one buffer of exactly that size.
  const char16_t* units = text.data();
  const std::size_t count = text.size();
  const std::size_t pieces = sys::PiecesFor(2 * count);
  bounds_.assign(pieces + 1, count);
  bounds_[0] = 0;
  // With fewer units than pieces the quotient is 0, so the inner bounds stay 0 and the last piece
  // takes the whole text.
  for (std::size_t i = 1; i < pieces; ++i) {
    std::size_t at = std::max(bounds_[i - 1], count / pieces * i);
    // A cut between two halves moves up by one: with D83D at 7 and DE00 at 8, a cut at 8 becomes
    // 9.
    if (at > 0 && at < count && IsHighSurrogate(units[at - 1]) && IsLowSurrogate(units[at]))
      ++at;
    bounds_[i] = at;
  }
  std::vector<simd::Utf8Size> sizes(pieces);
  sys::RunPieces(pieces, [&](std::size_t i) {
    sizes[i] = simd::SizeAsUtf8(units + bounds_[i], bounds_[i + 1] - bounds_[i]);
  });
  // Running sums of the sizes: 5, 7 and 4 bytes give 0, 5, 12, 16, the last being Size().
  at_.assign(pieces + 1, 0);
  for (std::size_t i = 0; i < pieces; ++i) {
    at_[i + 1] = at_[i] + sizes[i].bytes;
    exact_ = exact_ && sizes[i].exact;
  }
}

void Utf8Encoder::Write(std::byte* out) const {
  auto* bytes = reinterpret_cast<unsigned char*>(out);
  // The target ranges do not overlap, so no piece depends on another having been written.
  sys::RunPieces(bounds_.size() - 1, [&](std::size_t i) {
    simd::EncodeAsUtf8(text_.data() + bounds_[i], bounds_[i + 1] - bounds_[i], bytes + at_[i]);
  });
}

}  // namespace dide

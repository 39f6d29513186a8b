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
  // In pieces, none cut between the halves of a surrogate pair; first the
  // size of each, so that the bytes go into one buffer of exactly that size.
  const char16_t* units = text.data();
  const std::size_t count = text.size();
  const std::size_t pieces = sys::PiecesFor(2 * count);
  std::vector<std::size_t> bounds(pieces + 1, count);
  bounds[0] = 0;
  for (std::size_t i = 1; i < pieces; ++i) {
    std::size_t at = std::max(bounds[i - 1], count / pieces * i);
    if (at > 0 && at < count && IsHighSurrogate(units[at - 1]) && IsLowSurrogate(units[at]))
      ++at;
    bounds[i] = at;
  }
  std::vector<simd::Utf8Size> sizes(pieces);
  sys::RunPieces(pieces, [&](std::size_t i) {
    sizes[i] = simd::SizeAsUtf8(units + bounds[i], bounds[i + 1] - bounds[i]);
  });
  std::vector<std::size_t> at(pieces + 1, 0);
  bool all_exact = true;
  for (std::size_t i = 0; i < pieces; ++i) {
    at[i + 1] = at[i] + sizes[i].bytes;
    all_exact = all_exact && sizes[i].exact;
  }
  sys::ByteBuffer bytes(at.back());
  auto* out = reinterpret_cast<unsigned char*>(bytes.Data());
  sys::RunPieces(pieces, [&](std::size_t i) {
    simd::EncodeAsUtf8(units + bounds[i], bounds[i + 1] - bounds[i], out + at[i]);
  });
  if (exact)
    *exact = all_exact;
  return bytes;
}

}  // namespace dide

#include "text/Utf8FormChunks.h"

#include <algorithm>
#include <memory>

#include "text/AnsiCodec.h"
#include "text/Utf8Form.h"
#include "text/simd/Utf8Decode.h"

namespace dide {
namespace {

using Byte = unsigned char;

std::span<const std::byte> AsBytes(const Byte* begin, const Byte* end) {
  return {reinterpret_cast<const std::byte*>(begin), static_cast<std::size_t>(end - begin)};
}

}  // namespace

bool EncodeUtf8FormInChunks(std::string_view text, const TextEncoding& encoding,
                            const EncodedChunkTaker& take, std::size_t chunk_bytes) {
  // The text ends before its first U+0000, as a control's text always does
  // where the control cannot hold one (the Windows EDIT control): the bytes
  // written are the same.
  const auto* bytes = reinterpret_cast<const Byte*>(text.data());
  const std::size_t size = std::min(text.find('\0'), text.size());
  const std::size_t chunk = std::max<std::size_t>(chunk_bytes, 8);
  if (!WritesUtf8(encoding))
    return false;
  // Only what a chunk is made into needs memory of its own.
  std::unique_ptr<Byte[]> repaired;
  bool exact = true;
  for (std::size_t from = 0; from < size;) {
    const std::size_t to = size - from > chunk ? Utf8Cut(bytes, size, from + chunk) : size;
    const Byte* begin = bytes + from;
    const std::size_t count = to - from;
    from = to;
    if (simd::ScanUtf8(begin, count).well_formed) {
      if (!take(AsBytes(begin, begin + count), exact))
        return false;
      continue;
    }
    if (!repaired)
      repaired = std::make_unique_for_overwrite<Byte[]>(3 * chunk + 9);
    const Utf8Repair repair = RepairUtf8(begin, count, repaired.get(), Surrogates::kGeneralised);
    exact = exact && repair.exact;
    if (!take(AsBytes(repaired.get(), repair.end), exact))
      return false;
  }
  return true;
}

}  // namespace dide

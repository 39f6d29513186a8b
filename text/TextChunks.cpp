/*
 * Cuts a UTF-16 text into bounded views and passes each through one shared encoder to a taker,
 * whose false ends the walk.
 */
#include "text/TextChunks.h"

#include <algorithm>

#include "text/Characters.h"

namespace dide {

bool ForEachChunk(std::u16string_view text, std::size_t chunk_units,
                  const std::function<bool(std::u16string_view chunk)>& take) {
  // At size 1, stepping back from a high surrogate or CR would leave an empty chunk, and the loop
  // would never advance.
  const std::size_t size = std::max<std::size_t>(chunk_units, 2);
  while (!text.empty()) {
    // At size 4, a, b, c, CR, LF is cut as abc, then CR LF.
    std::size_t cut = std::min(size, text.size());
    // A unit that may pair with the one after it stays for the next chunk.
    if (cut < text.size() && (IsHighSurrogate(text[cut - 1]) || text[cut - 1] == kCR))
      --cut;
    if (!take(text.substr(0, cut)))
      return false;
    text.remove_prefix(cut);
  }
  return true;
}

bool EncodeInChunks(std::u16string_view text, const TextEncoding& encoding,
                    const EncodedChunkTaker& take, AnsiCodec ansi, std::size_t chunk_units) {
  ChunkEncoder encoder(encoding, ansi);
  // Without a U+0000, find returns npos and substr keeps the whole text.
  return ForEachChunk(text.substr(0, text.find(u'\0')), chunk_units,
                      [&](std::u16string_view chunk) {
                        const std::span<const std::byte> bytes = encoder.Encode(chunk);
                        return take(bytes, encoder.Exact());
                      });
}

}  // namespace dide

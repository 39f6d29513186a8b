#pragma once
// A UTF-16 text written chunk by chunk, as a save writes it: chunks of a
// bounded size cut from the text in place, each encoded into one reused
// buffer, so that a save works through a text of any length with a few
// hundred kilobytes that stay in the processor's cache.

#include <cstddef>
#include <functional>
#include <string_view>

#include "text/AnsiCodec.h"
#include "text/ChunkEncoder.h"
#include "text/ChunkSizes.h"
#include "text/TextEncoding.h"

namespace dide {

// Calls take(chunk) for consecutive chunks of `text`, each of `chunk_units`
// units (at least 2), except that a chunk ends one unit early rather than
// between the halves of a surrogate pair or the CR and LF of a pair, and the
// last one holds what is left. False when take returned false.
bool ForEachChunk(std::u16string_view text, std::size_t chunk_units,
                  const std::function<bool(std::u16string_view chunk)>& take);

// Hands the bytes of `text` up to its first U+0000 in `encoding`, without its
// mark, to `take` chunk by chunk; false when the taker stopped. `ansi`
// converts the ANSI encoding: the system's code page, unless a test names
// another. Throws std::bad_alloc.
bool EncodeInChunks(std::u16string_view text, const TextEncoding& encoding,
                    const EncodedChunkTaker& take, AnsiCodec ansi = AnsiCodec::System(),
                    std::size_t chunk_units = kSaveChunkUnits);

}  // namespace dide

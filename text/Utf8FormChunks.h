#pragma once
// A UTF-8 control's text, read in place from its buffer, as the bytes of a
// save in chunks of a bounded size: the buffer's own bytes, each chunk
// checked; only a chunk that is not well-formed is written anew (see
// RepairUtf8). The bytes are those a UTF-16 control writes for the same text.

#include <cstddef>
#include <string_view>

#include "text/ChunkEncoder.h"
#include "text/ChunkSizes.h"
#include "text/TextEncoding.h"

namespace dide {

// Hands the bytes of `text` up to its first U+0000 in `encoding`, which must
// write UTF-8, without its mark, to `take`; false when the taker stopped or
// the encoding writes no UTF-8. The chunk size is for the tests (at least 8).
// Throws std::bad_alloc.
bool EncodeUtf8FormInChunks(std::string_view text, const TextEncoding& encoding,
                            const EncodedChunkTaker& take,
                            std::size_t chunk_bytes = kSaveChunkBytes);

}  // namespace dide

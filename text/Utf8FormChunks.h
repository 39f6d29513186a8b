#pragma once
// A UTF-8 control's text, read in place from its buffer, as the bytes of a
// save in chunks of a bounded size. Where the encoding writes UTF-8 the
// chunks are the buffer's own bytes, each checked; only a chunk that is not
// well-formed is written anew (see RepairUtf8). For other encodings each
// chunk is made UTF-16 and encoded as a UTF-16 control's text would be, so
// that the bytes are the same for the same text.

#include <cstddef>
#include <functional>
#include <span>
#include <string_view>

#include "text/TextEncoding.h"

namespace dide {

// Receives the next chunk's bytes (valid until it returns) and whether every
// character so far was written as itself; false stops the reading.
using EncodedChunkTaker = std::function<bool(std::span<const std::byte> bytes, bool exact)>;

inline constexpr std::size_t kUtf8SaveChunk = std::size_t{128} << 10;

// Hands the bytes of `text` up to its first U+0000 in `encoding`, without
// its mark, to `take`; false
// when the taker stopped. The chunk size is for the tests (at least 8).
// Throws std::bad_alloc.
bool EncodeUtf8FormInChunks(std::string_view text, const TextEncoding& encoding,
                            const EncodedChunkTaker& take,
                            std::size_t chunk_bytes = kUtf8SaveChunk);

}  // namespace dide

#pragma once
// A text's bytes in one encoding, made chunk by chunk, as a save writes them:
// the bytes of the chunks one after the other are the bytes of the whole
// text, provided no chunk ends between the halves of a surrogate pair, as
// TextChunks makes them. UTF-8 becomes a four-byte sequence for a pair and
// EF BF BD (U+FFFD) for a lone surrogate; UTF-16 is each unit as it is.

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "text/AnsiCodec.h"
#include "text/TextEncoding.h"
#include "util/ByteBuffer.h"

namespace dide {

// Receives the next chunk of a text's bytes (valid until it returns) and
// whether every character so far was written as itself; false stops the
// writing.
using EncodedChunkTaker = std::function<bool(std::span<const std::byte> bytes, bool exact)>;

class ChunkEncoder {
 public:
  // `ansi` converts the ANSI encoding: the system's code page, unless a test
  // names another.
  explicit ChunkEncoder(const TextEncoding& encoding, AnsiCodec ansi = AnsiCodec::System())
      : encoding_(encoding), ansi_codec_(ansi), utf8_bytes_(WritesUtf8(encoding, ansi)) {}

  // The chunk's bytes, without a mark; valid until the next call and while
  // the chunk is (UTF-16 in this processor's byte order is the chunk's own
  // memory). Throws std::bad_alloc.
  std::span<const std::byte> Encode(std::u16string_view chunk);

  // False once a chunk held a character the encoding could not write as
  // itself: a lone surrogate in UTF-8 (also in ANSI at code page 65001), a
  // character the ANSI code page has no exact form for (written as its
  // best-fit substitute or "?"), anything in UTF7 or ASCII, which this
  // program never writes.
  bool Exact() const { return exact_; }

 private:
  // Room for `bytes` in the reused buffer.
  unsigned char* Room(std::size_t bytes);

  const TextEncoding& encoding_;
  AnsiCodec ansi_codec_;
  bool utf8_bytes_;
  bool exact_ = true;
  // UTF-8 and UTF-16 in the other byte order are written into one buffer,
  // reused while it is large enough: a chunk's bytes stay in the
  // processor's cache for the write.
  std::unique_ptr<std::byte[]> buffer_;
  std::size_t capacity_ = 0;
  ByteBuffer ansi_;  // the bytes of the ANSI code page's conversion
};

}  // namespace dide

#pragma once
// A text's bytes in one encoding, made chunk by chunk: the bytes of the
// chunks one after the other are the bytes of the whole text (Encode in
// text/Codec.h), provided no chunk ends between the halves of a surrogate
// pair, as TextChunks makes them.

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>

#include "sys/ByteBuffer.h"
#include "text/TextEncoding.h"

namespace dide {

class ChunkEncoder {
 public:
  explicit ChunkEncoder(const TextEncoding& encoding) : encoding_(encoding) {}

  // The chunk's bytes, without a mark; valid until the next call. Throws
  // std::bad_alloc.
  std::span<const std::byte> Encode(std::u16string_view chunk);

  // False once a chunk held a character the encoding could not write as
  // itself (see EncodedText::exact).
  bool Exact() const { return exact_; }

 private:
  const TextEncoding& encoding_;
  bool exact_ = true;
  // UTF-8 is written into one buffer, reused while it is large enough.
  std::unique_ptr<std::byte[]> utf8_;
  std::size_t utf8_capacity_ = 0;
  sys::ByteBuffer other_;  // the bytes of the other encodings
};

}  // namespace dide

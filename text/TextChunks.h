#pragma once
// A control's text, taken part by part, handed on in chunks of a bounded
// size, so that a save works through a text of any length with a few hundred
// kilobytes that stay in the processor's cache. A chunk that joins parts is
// made in one buffer, used again for each; where nothing waits to be joined
// to a part, its whole chunks are handed on from the part itself, uncopied.

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

#include "text/TextControl.h"

namespace dide {

class TextChunks final : public TextPartSink {
 public:
  // The chunk size of a save: large enough that the calls per chunk do not
  // count, small enough that a chunk and its bytes stay in the cache.
  static constexpr std::size_t kSaveChunkUnits = std::size_t{64} << 10;

  // Receives each chunk (valid until it returns); false stops the reading.
  using ChunkTaker = std::function<bool(std::u16string_view chunk)>;

  // Chunks of `chunk_units` units (at least 2), except that a chunk ends one
  // unit early rather than between the halves of a surrogate pair or the CR
  // and LF of a pair, and the last one holds what is left. Throws
  // std::bad_alloc.
  TextChunks(std::size_t chunk_units, ChunkTaker take);

  bool TakePart(std::u16string_view part) override;
  // Hands over what is left once the control has given its last part.
  // False when the taker stopped the reading.
  bool Finish();

 private:
  bool HandOver(bool last);

  std::size_t chunk_units_;
  ChunkTaker take_;
  std::unique_ptr<char16_t[]> buffer_;  // chunk_units_
  std::size_t size_ = 0;
  bool stopped_ = false;  // the taker wants no more
};

}  // namespace dide

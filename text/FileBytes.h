#pragma once
// Questions a load asks of a file's bytes before they are decoded: whether a
// UTF-16 text holds half of a surrogate pair, and where the last whole line
// of a file's first bytes ends.

#include <cstddef>
#include <span>

#include "text/TextEncoding.h"

namespace dide {

// Whether the UTF-16 units (an odd last byte left out) hold a surrogate
// without its other half: a high one not followed by a low one, or a low one
// not preceded by a high one.
bool HoldsLoneSurrogate(std::span<const std::byte> units, bool little_endian);

// HoldsLoneSurrogate over bytes that come in pieces cut anywhere, also
// inside a unit or between a pair's halves.
class LoneSurrogateSearch {
 public:
  explicit LoneSurrogateSearch(bool little_endian) : little_endian_(little_endian) {}
  void Add(std::span<const std::byte> piece);
  // Whether the bytes added so far, taken as the whole text, hold one.
  bool Found() const { return found_ || high_open_; }

 private:
  void AddUnits(std::span<const std::byte> units);

  bool little_endian_;
  bool found_ = false;
  bool high_open_ = false;  // the last unit was a high surrogate
  std::byte odd_{};         // the first half of a unit, when `has_odd_`
  bool has_odd_ = false;
};

// The length of `body` (the bytes after the mark, in `encoding`) up to and
// with its last line break, CR or LF; 0 when it holds none.
std::size_t EndOfLastLine(std::span<const std::byte> body, const TextEncoding& encoding);

}  // namespace dide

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

// The length of `body` (the bytes after the mark, in `encoding`) up to and
// with its last line break, CR or LF; 0 when it holds none.
std::size_t EndOfLastLine(std::span<const std::byte> body, const TextEncoding& encoding);

}  // namespace dide

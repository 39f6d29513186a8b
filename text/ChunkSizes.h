#pragma once
// The sizes a load and a save work through a text in: large enough that the
// calls per piece do not count, small enough that a piece and what it is
// made into stay in the processor's cache.

#include <cstddef>

namespace dide {

// A save's chunk: bytes of a UTF-8 text, or units of a UTF-16 text in as
// much memory.
inline constexpr std::size_t kSaveChunkBytes = std::size_t{128} << 10;
inline constexpr std::size_t kSaveChunkUnits = kSaveChunkBytes / sizeof(char16_t);

// A load's piece of a file's bytes.
inline constexpr std::size_t kLoadPieceBytes = std::size_t{256} << 10;

}  // namespace dide

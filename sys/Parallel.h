#pragma once
// Large conversions in pieces. Every conversion runs on the calling thread,
// like all of the program's work: a piece is cut where a character begins, so
// the pieces join up to exactly the whole, and the tests and fuzzers cut
// inputs into many pieces to hold each join against the whole conversion.

#include <cstddef>

namespace dide::sys {

// How many pieces a conversion of `bytes` bytes is cut into: one, unless a
// test has set other limits.
std::size_t PiecesFor(std::size_t bytes);

// For tests and benchmarks: PiecesFor's limits, at most `most_pieces` pieces
// of at least `piece_bytes` bytes (0 pieces restores the one piece of the
// program). Not for use while conversions run.
void SetPieceLimits(std::size_t most_pieces, std::size_t piece_bytes);

using PieceWork = void (*)(const void* context, std::size_t piece);

// Runs work(context, i) for every i below `pieces`, in order, on the calling
// thread. `work` must not throw.
void RunPieces(std::size_t pieces, PieceWork work, const void* context);

// The same for any callable `work(std::size_t piece)`.
template <typename Work>
void RunPieces(std::size_t pieces, const Work& work) {
  RunPieces(
      pieces,
      [](const void* context, std::size_t piece) { (*static_cast<const Work*>(context))(piece); },
      &work);
}

}  // namespace dide::sys

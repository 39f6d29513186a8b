#pragma once
// Large conversions in pieces on several threads. A load or a save of tens
// of megabytes spends most of its time having the system provide fresh
// memory page by page; pieces written by several threads at once have those
// pages provided in parallel.

#include <cstddef>

namespace dide::sys {

// How many pieces a conversion of `bytes` bytes is worth cutting into: one
// below a few megabytes, else one per few megabytes up to the processors
// there are (at most 8).
std::size_t PiecesFor(std::size_t bytes);

// For tests and benchmarks: PiecesFor's limits, at most `most_pieces` pieces
// (however many processors there are) of at least `piece_bytes` bytes.
// Normally one piece a processor, at most 8, of 4 MiB. Not for use while
// conversions run.
void SetPieceLimits(std::size_t most_pieces, std::size_t piece_bytes);

using PieceWork = void (*)(const void* context, std::size_t piece);

// Runs work(context, i) for every i below `pieces`: piece 0 on the calling
// thread, each other on a thread of its own, and returns when all are done.
// A thread that cannot be started leaves its piece to the calling thread, so
// this never fails. `work` must not throw.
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

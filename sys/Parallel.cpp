/*
 * Splits work by size under two process-wide limits and runs the pieces one after another.
 */
#include "sys/Parallel.h"

#include <algorithm>

namespace dide::sys {
namespace {

std::size_t g_piece_bytes = std::size_t{4} << 20;
std::size_t g_most_pieces = 1;

}  // namespace

void SetPieceLimits(std::size_t most_pieces, std::size_t piece_bytes) {
  // Zero becomes 1 in both: PiecesFor divides by one and clamps from 1 to the other.
  g_most_pieces = std::max<std::size_t>(most_pieces, 1);
  g_piece_bytes = std::max<std::size_t>(piece_bytes, 1);
}

std::size_t PiecesFor(std::size_t bytes) {
  return std::clamp<std::size_t>(bytes / g_piece_bytes, 1, g_most_pieces);
}

void RunPieces(std::size_t pieces, PieceWork work, const void* context) {
  for (std::size_t piece = 0; piece < pieces; ++piece)
    work(context, piece);
}

}  // namespace dide::sys

#include "sys/Parallel.h"

#include <algorithm>
#include <exception>
#include <thread>
#include <vector>

namespace dide::sys {
namespace {

// Below a few megabytes a piece costs more to hand to a thread than it
// takes; beyond eight threads the memory, not the processors, sets the pace.
std::size_t g_piece_bytes = std::size_t{4} << 20;
std::size_t g_most_pieces = 0;  // 0: one a processor, at most 8

}  // namespace

void SetPieceLimits(std::size_t most_pieces, std::size_t piece_bytes) {
  g_most_pieces = std::max<std::size_t>(most_pieces, 1);
  g_piece_bytes = std::max<std::size_t>(piece_bytes, 1);
}

std::size_t PiecesFor(std::size_t bytes) {
  static const std::size_t processors = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t most =
      g_most_pieces != 0 ? g_most_pieces : std::min<std::size_t>(processors, 8);
  return std::clamp<std::size_t>(bytes / g_piece_bytes, 1, most);
}

void RunPieces(std::size_t pieces, PieceWork work, const void* context) {
  std::vector<std::thread> threads;
  std::size_t started = 1;  // pieces 1 .. started - 1 run on threads
  try {
    threads.reserve(pieces > 0 ? pieces - 1 : 0);
    for (; started < pieces; ++started)
      threads.emplace_back(work, context, started);
  } catch (const std::exception&) {
    // No memory or no thread to spare: the rest runs here.
  }
  if (pieces > 0)
    work(context, 0);
  for (std::size_t piece = started; piece < pieces; ++piece)
    work(context, piece);
  for (std::thread& thread : threads)
    thread.join();
}

}  // namespace dide::sys

/*
 * Compares two byte texts from the front and then from the back, in blocks, and takes what lies
 * between as the edit.
 */
#include "app/journal/ChangedRange.h"

#include <algorithm>
#include <cstring>

namespace dide::journal {
namespace {

constexpr std::size_t kBlock = 4096;

// The first index in [from, to) where the two differ, `to` if none.
std::size_t FirstDifference(const std::byte* a, const std::byte* b, std::size_t from,
                            std::size_t to) {
  while (from < to) {
    const std::size_t n = std::min(kBlock, to - from);
    if (std::memcmp(a + from, b + from, n) != 0) {
      // Needs no bound: memcmp found a difference within these n bytes, so the loop stops inside
      // the block.
      while (a[from] == b[from])
        ++from;
      return from;
    }
    from += n;
  }
  return to;
}

// How many bytes the two share at their ends, at most `most`.
std::size_t CommonEnd(const std::byte* a_end, const std::byte* b_end, std::size_t most) {
  std::size_t same = 0;
  while (same < most) {
    const std::size_t n = std::min(kBlock, most - same);
    if (std::memcmp(a_end - same - n, b_end - same - n, n) != 0) {
      while (a_end[-static_cast<std::ptrdiff_t>(same) - 1] ==
             b_end[-static_cast<std::ptrdiff_t>(same) - 1])
        ++same;
      return same;
    }
    same += n;
  }
  return most;
}

}  // namespace

ChangedRange FindChangedRange(std::span<const std::byte> before, std::span<const std::byte> after) {
  const std::size_t shorter = std::min(before.size(), after.size());
  const std::size_t prefix = FirstDifference(before.data(), after.data(), 0, shorter);
  // The limit keeps the suffix off bytes the prefix has taken. From "aa" to "aaa" the prefix is 2
  // and the limit 0, giving position 2, removed 0, inserted 1; a suffix of 2 would make the
  // unsigned sizes wrap.
  const std::size_t suffix =
      CommonEnd(before.data() + before.size(), after.data() + after.size(), shorter - prefix);
  return {prefix, before.size() - prefix - suffix, after.size() - prefix - suffix};
}

}  // namespace dide::journal

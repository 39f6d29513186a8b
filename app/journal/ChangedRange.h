#pragma once
// The edit between two texts of a control that tells only that its text
// changed: the text the journal saw last and the text now, both in the
// UTF-8 bytes the control writes. Found by comparing from both ends, so that
// typing costs one pass of memory comparison.

#include <cstddef>
#include <span>

namespace dide::journal {

struct ChangedRange {
  std::size_t position = 0;  // bytes kept at the start
  std::size_t removed = 0;   // bytes of `before` that gave way
  std::size_t inserted = 0;  // bytes of `after` in their place
};

// The smallest range whose replacement turns `before` into `after`.
ChangedRange FindChangedRange(std::span<const std::byte> before, std::span<const std::byte> after);

}  // namespace dide::journal

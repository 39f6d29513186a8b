#pragma once
// The one step both lenient UTF-8 readings take: what stands at a position,
// a well-formed character or a maximal ill-formed subpart (the longest start
// of a well-formed sequence that the bytes hold, or else one byte; Unicode,
// table 3-7). Each subpart stands for one U+FFFD, so that ED A0 80 gives
// three, C0 80 two and F0 9F 98 at the end one, whatever the reading writes.

#include <cstddef>

namespace dide {

struct Utf8Step {
  std::size_t length;  // bytes, at least 1
  bool well_formed;    // a character, not a subpart to replace
};

// `left` (at least 1) is how many bytes there are from `p` on.
Utf8Step Utf8StepAt(const unsigned char* p, std::size_t left);

}  // namespace dide

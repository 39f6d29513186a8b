#pragma once
// The choices a pass takes, by name.

#include <bit>

namespace dide::simd {

// What a pass writes for a line break: each as it is, or each CR not followed
// by LF and each LF not preceded by CR as CR LF.
enum class Breaks { kAsTheyAre, kCrLf };

// The byte order of UTF-16 units read from bytes: this processor's, or the
// other one.
enum class UnitOrder { kNative, kSwapped };

// The order of units stored little-endian (or else big-endian).
constexpr UnitOrder OrderOfUnits(bool little_endian) {
  return little_endian == (std::endian::native == std::endian::little) ? UnitOrder::kNative
                                                                       : UnitOrder::kSwapped;
}

// Whether a scan of UTF-16 units stops at the first U+0000.
enum class AtNul { kGoOn, kStop };

}  // namespace dide::simd

#pragma once
// Whether the editor's text is still the one it held earlier, told without
// keeping a copy of it: its length and a 64-bit fingerprint of its code
// units, taken part by part as the control hands them over.

#include <cstdint>
#include <optional>

#include "text/TextControl.h"

namespace dide {

struct TextFingerprint {
  // In the control's own bytes where it has them, else in UTF-16 code units:
  // the same control always answers the same way.
  std::uint64_t length = 0;
  std::uint64_t hash = 0;
  friend bool operator==(const TextFingerprint&, const TextFingerprint&) = default;
};

// The fingerprint of the control's own bytes (TextControl::OwnFormBytes),
// which costs no conversion; for a control without them, of its text in the
// program's own form (CR LF breaks), however the control splits it into parts
// and whichever break form it hands over. Empty when memory ran out on the
// way.
std::optional<TextFingerprint> FingerprintOfText(const TextControl& control);

}  // namespace dide

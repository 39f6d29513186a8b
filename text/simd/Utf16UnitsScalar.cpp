// The scalar reference of the passes over UTF-16 code units.
#include <cstdint>
#include <cstring>

#include "text/Characters.h"
#include "text/simd/Utf16Units.h"

namespace dide::simd {
namespace scalar {
char16_t UnitAt(const unsigned char* bytes, std::size_t i, bool swap) {
  const unsigned char* p = bytes + 2 * i;
  // The two bytes in memory order, then as this processor reads a unit.
  std::uint16_t unit;
  const unsigned char pair[2] = {swap ? p[1] : p[0], swap ? p[0] : p[1]};
  std::memcpy(&unit, pair, 2);
  return static_cast<char16_t>(unit);
}

UnitScan ScanUnitsFrom(const unsigned char* bytes, std::size_t begin, std::size_t count, bool swap,
                       bool stop_at_nul, std::size_t missing, bool last_was_cr) {
  for (std::size_t i = begin; i < count; ++i) {
    const char16_t u = UnitAt(bytes, i, swap);
    if (u == 0 && stop_at_nul)
      return {i, missing};
    if (u == kCR) {
      ++missing;  // paid back if an LF follows
      last_was_cr = true;
    } else {
      if (u == kLF) {
        if (last_was_cr) {
          --missing;
        } else {
          ++missing;
        }
      }
      last_was_cr = false;
    }
  }
  return {count, missing};
}

char16_t* CopyUnits(const unsigned char* bytes, std::size_t begin, std::size_t end,
                    std::size_t count, char16_t* out, bool swap, bool normalise) {
  for (std::size_t i = begin; i < end; ++i) {
    const char16_t u = UnitAt(bytes, i, swap);
    if (normalise && (u == kCR || u == kLF)) {
      const bool paired = u == kCR ? i + 1 < count && UnitAt(bytes, i + 1, swap) == kLF
                                   : i > 0 && UnitAt(bytes, i - 1, swap) == kCR;
      if (!paired) {
        *out++ = kCR;
        *out++ = kLF;
        continue;
      }
    }
    *out++ = u;
  }
  return out;
}

}  // namespace scalar
}  // namespace dide::simd

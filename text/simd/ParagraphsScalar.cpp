// The scalar reference of the U+2029 passes, and the parts of it the fast
// forms share for what does not fill a block.
#include <bit>
#include <cstdint>
#include <cstring>

#include "text/Characters.h"
#include "text/simd/Paragraphs.h"

namespace dide::simd {
namespace scalar {

ParagraphScan ScanParagraphsFrom(const char16_t* units, std::size_t begin, std::size_t count,
                                 std::size_t separators) {
  for (std::size_t i = begin; i < count; ++i) {
    if (units[i] == u'\0')
      return {separators, i};
    separators += units[i] == kParagraphSeparator ? 1 : 0;
  }
  return {separators, count};
}

char16_t* CopyParagraphsFrom(const char16_t* units, std::size_t begin, std::size_t count,
                             char16_t* out) {
  for (std::size_t i = begin; i < count; ++i) {
    if (units[i] == kParagraphSeparator) {
      *out++ = kCR;
      *out++ = kLF;
    } else {
      *out++ = units[i];
    }
  }
  return out;
}

char16_t* CopyParagraphBlock(const char16_t* p, std::uint64_t separators, char16_t* out) {
  std::size_t from = 0;
  for (; separators != 0; separators &= separators - 1) {
    const auto at = static_cast<std::size_t>(std::countr_zero(separators));
    std::memcpy(out, p + from, 2 * (at - from));
    out += at - from;
    *out++ = kCR;
    *out++ = kLF;
    from = at + 1;
  }
  std::memcpy(out, p + from, 2 * (kParagraphBlock - from));
  return out + (kParagraphBlock - from);
}

}  // namespace scalar
}  // namespace dide::simd

#include "text/LineBreaks.h"

namespace dide {
namespace {

constexpr char16_t kCR = u'\r';
constexpr char16_t kLF = u'\n';

// How many code units the normalised text has more than the text: one for
// every CR not followed by LF and one for every LF not preceded by CR.
std::size_t CountMissingHalves(const std::u16string& text) {
  std::size_t missing = 0;
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t c = text[i];
    if (c == kCR) {
      if (i + 1 < n && text[i + 1] == kLF) {
        ++i;  // a CR LF pair
      } else {
        ++missing;
      }
    } else if (c == kLF) {
      ++missing;
    }
  }
  return missing;
}

}  // namespace

std::u16string NormaliseLineBreaks(std::u16string text) {
  const std::size_t missing = CountMissingHalves(text);
  if (missing == 0)
    return text;

  std::u16string result(text.size() + missing, u'\0');
  char16_t* out = result.data();
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t c = text[i];
    if (c == kCR || c == kLF) {
      *out++ = kCR;
      *out++ = kLF;
      if (c == kCR && i + 1 < n && text[i + 1] == kLF)
        ++i;
    } else {
      *out++ = c;
    }
  }
  return result;
}

}  // namespace dide

#pragma once
// The texts the kill tests save, on Linux and under Wine alike.

#include <cstddef>
#include <string>

namespace dide::fault {

// A text of about `size` code units in lines of mixed ASCII and Japanese, so
// that each save really encodes; `seed` makes two texts differ everywhere.
inline std::u16string LargeText(std::size_t size, char16_t seed) {
  std::u16string text;
  text.reserve(size + 100);
  for (std::size_t line = 0; text.size() < size; ++line) {
    text += u"line ";
    text.push_back(static_cast<char16_t>(u'a' + (line + seed) % 26));
    text += u" \u65E5\u672C\u8A9E ";
    text.append(40 + line % 17, static_cast<char16_t>(seed));
    text += u"\r\n";
  }
  return text;
}

}  // namespace dide::fault

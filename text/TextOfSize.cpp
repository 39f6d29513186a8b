#include "text/TextOfSize.h"

#include "sys/MemoryAdvice.h"

namespace dide {

std::u16string MakeTextOfSize(std::size_t size, FillUnits fill, const void* context) {
  std::u16string text;
  if (size == 0)
    return text;
  // The memory first, untouched, so that the advice comes before its first
  // write; a C++20 string clears the units it grows by.
  text.reserve(size);
  sys::AdviseLargePages(text.data(), size * sizeof(char16_t));
  text.resize(size);
  fill(context, text.data());
  return text;
}

}  // namespace dide

// Built as C++23 where the compiler offers it (see sys/CMakeLists.txt): only
// there does the standard library let a string grow without clearing the new
// units. The string's layout is the same in every language mode.
#include "sys/TextOfSize.h"

namespace dide::sys {

std::u16string MakeTextOfSize(std::size_t size, FillUnits fill, const void* context) {
  std::u16string text;
  if (size == 0)
    return text;
#if defined(__cpp_lib_string_resize_and_overwrite)
  // The size is returned as asked: libstdc++ 12 may pass a larger count,
  // the capacity it chose, to the operation.
  text.resize_and_overwrite(size, [&](char16_t* out, std::size_t) {
    fill(context, out);
    return size;
  });
#else
  text.resize(size);
  fill(context, text.data());
#endif
  return text;
}

}  // namespace dide::sys

#include "sys/ExecutablePath.h"

#include <algorithm>

#include "sys/win32/ModulePath.h"
#include "sys/win32/Wide.h"

namespace dide::sys {

Path ModulePath(HMODULE module, std::size_t first_buffer_size) {
  // GetModuleFileNameW cuts the path to the buffer without saying how long
  // it is, so the buffer grows until the whole path fits.
  Path path(first_buffer_size > 0 ? first_buffer_size : 1, u'\0');
  for (;;) {
    const DWORD size = static_cast<DWORD>(path.size());
    const DWORD length = GetModuleFileNameW(module, AsWide(path.data()), size);
    if (length == 0)
      return {};
    if (length < size) {
      path.resize(length);
      return path;
    }
    if (size >= kLongestPath)
      return {};
    path.resize(std::min<std::size_t>(size * 2, kLongestPath));
  }
}

Path ExecutablePath() {
  return ModulePath(nullptr, MAX_PATH);
}

}  // namespace dide::sys

#include "sys/ExecutablePath.h"

#include "sys/win32/Wide.h"

namespace dide::sys {

Path ExecutablePath() {
  // GetModuleFileNameW cuts the path to the buffer without saying how long
  // it is, so the buffer grows until the whole path fits.
  Path path(MAX_PATH, u'\0');
  for (;;) {
    const DWORD size = static_cast<DWORD>(path.size());
    const DWORD length = GetModuleFileNameW(nullptr, AsWide(path.data()), size);
    if (length == 0)
      return {};
    if (length < size) {
      path.resize(length);
      return path;
    }
    if (size >= 32768)
      return {};  // beyond the longest path Windows knows
    path.resize(size * 2);
  }
}

}  // namespace dide::sys

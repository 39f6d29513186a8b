#pragma once
// Paths are texts like every other text of the program (UTF-16 code units);
// each platform layer turns them into its own form when it calls the system.

#include <string>

namespace dide::sys {

using Path = std::u16string;

// The characters that end a folder name in a path: "\" and ":" (the drive) on
// Windows, "/" elsewhere. Nothing else separates, so "/" in a Windows path and
// ":" in a POSIX path are parts of names.
constexpr bool IsPathDelimiter(char16_t c) {
#ifdef _WIN32
  return c == u'\\' || c == u':';
#else
  return c == u'/';
#endif
}

}  // namespace dide::sys

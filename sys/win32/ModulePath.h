#pragma once
// The full path of a loaded module, however long: the executable's path
// comes from here.

#include <cstddef>

#include "sys/Path.h"
#include "sys/win32/Win32.h"

namespace dide::sys {

// The longest path Windows knows, in UTF-16 code units.
constexpr std::size_t kLongestPath = 32768;

// The path of `module` (null: the executable), asked for with a buffer of
// `first_buffer_size` code units that grows as needed. Empty if the system
// cannot tell.
Path ModulePath(HMODULE module, std::size_t first_buffer_size);

}  // namespace dide::sys

#pragma once
// POSIX paths are bytes, usually UTF-8. The program's paths are UTF-16 text,
// so each byte that is not part of well-formed UTF-8 travels as the lone
// surrogate U+DC80..U+DCFF and becomes that byte again on the way back: every
// path the system gives us reaches the system unchanged.

#include <string>
#include <string_view>

#include "sys/Path.h"

namespace dide::sys {

std::string ToNativePath(const Path& path);
Path FromNativePath(std::string_view native);

}  // namespace dide::sys

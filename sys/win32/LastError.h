#pragma once
// Turns the system's error numbers into the program's Status.

#include "sys/Path.h"
#include "sys/Status.h"
#include "sys/win32/Win32.h"

namespace dide::sys {

Status StatusFromError(DWORD error);

// StatusFromError(GetLastError()), except that the access denial Windows
// reports for a folder opened as a file says that the path is a folder.
Status LastErrorFor(const Path& path);

}  // namespace dide::sys

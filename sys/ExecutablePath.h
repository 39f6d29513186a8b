#pragma once

#include "sys/Path.h"

namespace dide::sys {

// The full path of the running program's executable, as the system reports it
// (links resolved on Linux). Empty if the system cannot tell.
Path ExecutablePath();

}  // namespace dide::sys

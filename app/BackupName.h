#pragma once

#include "sys/Path.h"

namespace dide {

// The first of "<path>.bak", "<path>.bak.1", "<path>.bak.2", ... at which
// nothing lies (not even a link that leads nowhere), so that a backup never
// replaces anything.
sys::Path FreeBackupName(const sys::Path& path);

}  // namespace dide

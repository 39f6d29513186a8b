#pragma once

#include "sys/Status.h"

namespace dide::sys {

// The failure an errno value stands for.
Status FromErrno(int error);

}  // namespace dide::sys

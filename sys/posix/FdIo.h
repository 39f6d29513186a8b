#pragma once
// Whole reads and writes on a file descriptor, continued where the system
// splits them or a signal interrupts them.

#include <sys/types.h>

#include <cstddef>
#include <span>

#include "sys/Status.h"

namespace dide::sys {

Status WriteAll(int fd, std::span<const std::byte> bytes);
// read(), continued when a signal interrupts it before anything is read.
ssize_t ReadSome(int fd, void* into, std::size_t size);

}  // namespace dide::sys

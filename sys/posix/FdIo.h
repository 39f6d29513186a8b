#pragma once
// Whole reads and writes on a file descriptor, continued where the system
// splits them or a signal interrupts them.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <span>

#include "sys/Status.h"
#include "util/ByteBuffer.h"

namespace dide::sys {

Status WriteAll(int fd, std::span<const std::byte> bytes);
// read(), continued when a signal interrupts it before anything is read.
ssize_t ReadSome(int fd, void* into, std::size_t size);
// The first `size` bytes of a regular file into `bytes`, memory of their own
// with large pages asked for before the read first writes it; kShortRead
// when the file ends before them, kOutOfMemory when they do not fit.
Status ReadBytes(int fd, std::uint64_t size, ByteBuffer& bytes);

}  // namespace dide::sys

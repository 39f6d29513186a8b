#include "sys/posix/FdIo.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <new>

#include "sys/MemoryAdvice.h"
#include "sys/posix/Errno.h"

namespace dide::sys {

Status WriteAll(int fd, std::span<const std::byte> bytes) {
  const std::byte* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, p, left);
    if (written < 0) {
      if (errno == EINTR)
        continue;
      return FromErrno(errno);
    }
    p += written;
    left -= static_cast<std::size_t>(written);
  }
  return Status::Ok();
}

ssize_t ReadSome(int fd, void* into, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd, into, size);
    if (n >= 0 || errno != EINTR)
      return n;
  }
}

Status ReadBytes(int fd, std::uint64_t size, ByteBuffer& bytes) {
  if (size > SIZE_MAX / 2)
    return Status(ErrorKind::kOutOfMemory, ENOMEM);
  ByteBuffer buffer;
  try {
    buffer = ByteBuffer(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    return Status(ErrorKind::kOutOfMemory, ENOMEM);
  }
  AdviseLargePages(buffer.Data(), buffer.Size());
  // One request for the whole length; the loop only continues what the
  // system splits (reads above 2 GiB, signals).
  std::size_t got = 0;
  while (got < buffer.Size()) {
    const ssize_t n =
        ::pread(fd, buffer.Data() + got, buffer.Size() - got, static_cast<off_t>(got));
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return FromErrno(errno);
    }
    if (n == 0)
      break;
    got += static_cast<std::size_t>(n);
  }
  // A file that shrank under us is not read as if it were whole.
  if (got != buffer.Size())
    return Status(ErrorKind::kShortRead, 0);
  bytes = std::move(buffer);
  return Status::Ok();
}

}  // namespace dide::sys

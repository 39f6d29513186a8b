#include "sys/posix/FdIo.h"

#include <unistd.h>

#include <cerrno>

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

}  // namespace dide::sys

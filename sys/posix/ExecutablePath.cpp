#include "sys/ExecutablePath.h"

#include <unistd.h>

#include <string>

#include "sys/posix/NativePath.h"

namespace dide::sys {

Path ExecutablePath() {
  // /proc/self/exe is the kernel's link to the running executable, with every
  // symbolic link on the way already resolved.
  std::string buffer(256, '\0');
  for (;;) {
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0)
      return Path();
    if (static_cast<std::size_t>(length) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(length));
      return FromNativePath(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace dide::sys

#pragma once
// The address space this process uses now, for tests that cap it
// (RLIMIT_AS) a little above what is in use to run out of memory for real.

#include <unistd.h>

#include <cstddef>
#include <cstdio>

namespace dide::fault {

// In bytes; 0 when /proc cannot tell.
inline std::size_t AddressSpaceInUse() {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  unsigned long pages = 0;
  if (statm) {
    if (std::fscanf(statm, "%lu", &pages) != 1)
      pages = 0;
    std::fclose(statm);
  }
  return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

}  // namespace dide::fault

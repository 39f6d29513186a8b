/*
 * Tries numbered names built from one base until one is free: with a.txt.bak and a.txt.bak.1
 * taken, it returns a.txt.bak.2.
 */
#include "app/BackupName.h"

#include <cstdint>

#include "sys/Files.h"
#include "util/MyFunc.h"

namespace dide {

sys::Path FreeBackupName(const sys::Path& path) {
  const sys::Path base = path + u".bak";
  sys::Path candidate = base;
  for (std::int32_t n = 1; sys::PathIsTaken(candidate); ++n)
    candidate = base + u"." + IntToText(n);
  return candidate;
}

}  // namespace dide

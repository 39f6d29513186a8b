/*
 * Checks a remembered file state against what lies at a path now.
 */
#include "app/FileOnDisk.h"

#include "sys/Files.h"

namespace dide {

bool FileOnDisk::StillAt(const sys::Path& path) const {
  std::uint64_t size = 0;
  const sys::Status facts = sys::FileSize(path, size);
  // For a file remembered as missing, only "not found" counts as unchanged; any other error counts
  // as a change.
  if (!present_)
    return facts.Kind() == sys::ErrorKind::kNotFound;
  if (!facts || size != size_)
    return false;
  std::uint64_t fingerprint = 0;
  std::uint64_t read = 0;
  // The length is compared again because the file may have changed between the two calls.
  return sys::FingerprintFile(path, fingerprint, read) && read == size_ &&
         fingerprint == fingerprint_;
}

}  // namespace dide

#pragma once
// What the working file was when the show step read it, so that the close
// can tell whether another program (or another window of this one) has
// changed it since: missing, or its length and the fingerprint of its bytes.

#include <cstdint>

#include "sys/Path.h"

namespace dide {

class FileOnDisk {
 public:
  static FileOnDisk Missing() { return FileOnDisk(false, 0, 0); }
  static FileOnDisk Read(std::uint64_t size, std::uint64_t fingerprint) {
    return FileOnDisk(true, size, fingerprint);
  }

  // Whether `path` still holds what was remembered. The cheap facts
  // (existence, length) come first; the bytes are read and fingerprinted only
  // when they match. A file that cannot be examined counts as changed: it is
  // not the one the editor shows as far as anybody can tell.
  bool StillAt(const sys::Path& path) const;

  bool Present() const { return present_; }
  std::uint64_t Size() const { return size_; }
  std::uint64_t Fingerprint() const { return fingerprint_; }

 private:
  FileOnDisk(bool present, std::uint64_t size, std::uint64_t fingerprint)
      : present_(present), size_(size), fingerprint_(fingerprint) {}

  bool present_;
  std::uint64_t size_;
  std::uint64_t fingerprint_;
};

}  // namespace dide

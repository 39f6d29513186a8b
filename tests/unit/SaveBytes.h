#pragma once
// The crash-safe save in tests: a whole content saved piece by piece, and
// the names of the files a save makes.

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <utility>

#include "sys/SafeSave.h"

namespace dide::test {

inline sys::Status SaveBytes(const sys::Path& path,
                             std::initializer_list<std::span<const std::byte>> pieces,
                             sys::SaveOptions options = {}) {
  sys::SafeSave save(path, std::move(options));
  if (sys::Status s = save.Open(); !s)
    return s;
  for (const std::span<const std::byte> piece : pieces) {
    if (sys::Status s = save.Append(piece); !s)
      return s;
  }
  return save.Commit();
}

// Whether `name` is a file a save of `target` makes: "<target>.~<16 hex
// digits>.tmp" while it is written, "...new" once it holds the whole text of
// a file written in place.
inline bool IsSaveFileOf(const std::string& name, const std::string& target,
                         const std::string& extension = ".tmp") {
  const std::string head = target + ".~";
  if (name.size() != head.size() + 16 + extension.size() || !name.starts_with(head) ||
      !name.ends_with(extension)) {
    return false;
  }
  for (std::size_t i = head.size(); i < head.size() + 16; ++i) {
    if (!((name[i] >= '0' && name[i] <= '9') || (name[i] >= 'a' && name[i] <= 'f')))
      return false;
  }
  return true;
}

}  // namespace dide::test

#pragma once
// A fresh folder for one test, removed with everything in it afterwards, and
// small helpers to put bytes on disk and read them back.

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "sys/Path.h"

namespace dide::test {

using Bytes = std::vector<unsigned char>;

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// The program's text form of a file system path.
sys::Path ToPath(const std::filesystem::path& path);

inline std::span<const std::byte> View(const Bytes& bytes) {
  return {reinterpret_cast<const std::byte*>(bytes.data()), bytes.size()};
}

void WriteBytes(const std::filesystem::path& path, const Bytes& bytes);
Bytes ReadBytes(const std::filesystem::path& path);

// The names in a folder, sorted.
std::vector<std::string> ListFolder(const std::filesystem::path& folder);

}  // namespace dide::test

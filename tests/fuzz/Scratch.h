#pragma once
// A folder of the fuzz process's own for the files a target loads and saves,
// in memory (/dev/shm) where there is one, so that the saves' flushes cost
// nothing; removed when the process ends. DIDE_FUZZ_SCRATCH, when set, names
// the folder to make it in.

#include <optional>
#include <string>
#include <vector>

#include "sys/Path.h"
#include "tests/fuzz/Reference.h"

namespace dide::test {

class Scratch {
 public:
  // The process's folder, made at the first call.
  static Scratch& Get();

  // The program's text form of the path of `name` in the folder.
  sys::Path PathOf(const std::string& name) const;
  const std::string& Folder() const { return folder_; }

  void Write(const std::string& name, const reference::Bytes& bytes) const;
  // nullopt when there is no such file.
  std::optional<reference::Bytes> Read(const std::string& name) const;
  // The names in the folder, sorted.
  std::vector<std::string> Names() const;
  // Removes everything in the folder.
  void Empty() const;

 private:
  Scratch();
  ~Scratch();
  std::string folder_;
};

}  // namespace dide::test

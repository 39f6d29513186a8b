#pragma once
// A crash-safe save, pushed piece by piece: Open, Append as the content is
// made, Commit. Until Commit returns, the target holds its old bytes; after
// it, the new ones; a crash, a kill or a full disk at any moment leaves one
// or the other, never a mix or a cut file. Destroyed uncommitted, the save
// leaves the target as it was and removes what it made.

#include <cstddef>
#include <memory>
#include <span>

#include "sys/Path.h"
#include "sys/Status.h"

namespace dide::sys {

// Where bytes go as they are made.
class ByteSink {
 public:
  // Appends `bytes`; a failure means that whatever the sink makes fails.
  virtual Status Append(std::span<const std::byte> bytes) = 0;

 protected:
  ~ByteSink() = default;
};

class SafeSave final : public ByteSink {
 public:
  explicit SafeSave(Path target);
  SafeSave(const SafeSave&) = delete;
  SafeSave& operator=(const SafeSave&) = delete;
  // Discards an uncommitted save.
  ~SafeSave();

  // Checks that the target may be replaced and makes the place the new
  // content goes to. Fails, touching nothing, when the path is a folder or no
  // regular file, when the file is read-only, when the user may not write it
  // or may not create files in its folder, and when another program holds it.
  Status Open();
  Status Append(std::span<const std::byte> bytes) override;
  // Drops all that was appended: the new content begins again, empty.
  Status StartOver();
  // Flushes the new content and puts it in the target's place, keeping what
  // the file was (owner, mode, links); the save is over either way.
  Status Commit();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace dide::sys

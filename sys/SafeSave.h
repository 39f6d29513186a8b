#pragma once
// A crash-safe save, pushed piece by piece: Open, Append as the content is
// made, Commit. Until Commit returns, the target holds its old bytes; after
// it, the new ones; a crash, a kill or a full disk at any moment leaves one
// or the other whole, never a mix or a cut file. Destroyed uncommitted, the
// save leaves the target as it was and removes what it made. A file that is
// written in place (see Commit) may be cut by a kill after its whole new
// text was kept beside it; FinishInterruptedSave, which every load runs,
// then puts that text in place.

#include <cstddef>
#include <memory>
#include <span>
#include <utility>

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

// What a save does with what is already at its target.
struct SaveOptions {
  // The target must be a new file, such as a backup: where anything is at its
  // name when the save opens or commits (even a symbolic link that leads
  // nowhere, which is never followed), the save fails with kExists and writes
  // nothing anywhere.
  bool new_file_only = false;
  // Where not empty and the target exists, its old bytes are kept whole under
  // this name, in the folder of the path saved, before the new content takes their
  // place; the name must still be free when the save commits (kExists
  // otherwise, the target untouched). The target keeps what it was, as in any
  // save.
  Path keep_old_as;

  static SaveOptions NewFileOnly() {
    SaveOptions options;
    options.new_file_only = true;
    return options;
  }
  static SaveOptions KeepingOldAs(Path name) {
    SaveOptions options;
    options.keep_old_as = std::move(name);
    return options;
  }
};

class SafeSave final : public ByteSink {
 public:
  explicit SafeSave(Path target, SaveOptions options = {});
  SafeSave(const SafeSave&) = delete;
  SafeSave& operator=(const SafeSave&) = delete;
  // Discards an uncommitted save.
  ~SafeSave();

  // Checks that the target may be replaced and makes the place the new
  // content goes to. Fails, touching nothing, when the path is a folder or no
  // regular file, when the file is read-only, when the user may not write it
  // or may not create files in its folder, and when another program holds it.
  // A symbolic link is followed: the file it leads to is saved.
  Status Open();
  Status Append(std::span<const std::byte> bytes) override;
  // Flushes the new content and puts it in the target's place, which keeps
  // what the file was: owner and group where the system allows, permissions,
  // access control list, extended attributes, on Windows its attributes. A
  // file with other hard links, or one behind a symbolic link whose folder may
  // not be written, is written in place. The save is over either way.
  Status Commit();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

// Completes a save of `path` that was cut short while it wrote the file in
// place, so that the file holds the whole new text; loads call it first.
void FinishInterruptedSave(const Path& path);

}  // namespace dide::sys

#pragma once
// The system steps the crash-safe save (sys/SafeSave.cpp) is made of. Each
// platform implements them over its own calls (sys/posix, sys/win32); the
// order they run in, the names they use and the clean-up are SafeSave's.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "sys/Path.h"
#include "sys/Status.h"

namespace dide::sys::save {

// A file the save holds open: a descriptor on POSIX, a handle on Windows.
class OpenFile {
 public:
  OpenFile() = default;
  explicit OpenFile(std::intptr_t native) : native_(native) {}
  OpenFile(OpenFile&& other) noexcept : native_(other.Release()) {}
  OpenFile& operator=(OpenFile&& other) noexcept {
    if (this != &other) {
      Close();
      native_ = other.Release();
    }
    return *this;
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() { Close(); }

  bool IsOpen() const { return native_ != kNone; }
  std::intptr_t Native() const { return native_; }
  // Closes the file; false when the system reported a failure.
  bool Close();

 private:
  static constexpr std::intptr_t kNone = -1;
  std::intptr_t Release() {
    const std::intptr_t native = native_;
    native_ = kNone;
    return native;
  }
  std::intptr_t native_ = kNone;
};

// The file a save of `path` replaces: symbolic links followed to their end.
Status FinalPath(const Path& path, Path& target);

// Refuses a target that may not be replaced (a folder, no regular file, a
// read-only file, one the user may not write, one another program holds)
// and, when it exists, opens it into `held` for writing so that other
// programs are kept out until the save is over; `links` receives its number
// of hard links. A missing target is no failure: `held` stays closed.
Status HoldTarget(const Path& target, OpenFile& held, std::uint32_t& links);

// Creates a new file at `path` for reading and writing, only if nothing at
// all is there (no link is followed), private to the user and open to no
// other program. `taken` tells that the name was in use.
Status CreateNewFile(const Path& path, OpenFile& file, bool& taken);

Status WriteAll(const OpenFile& file, std::span<const std::byte> bytes);
Status WriteAt(const OpenFile& file, std::uint64_t offset, std::span<const std::byte> bytes);
// Reads up to `into.size()` bytes at `offset`; `got` is 0 at the end.
Status ReadAt(const OpenFile& file, std::uint64_t offset, std::span<std::byte> into,
              std::size_t& got);
Status Length(const OpenFile& file, std::uint64_t& length);
Status SetLength(const OpenFile& file, std::uint64_t length);
// Sets aside room on the disk for `length` bytes without changing the file's
// content; a system that cannot is no failure.
Status Reserve(const OpenFile& file, std::uint64_t length);
// Lets the disk start on bytes already written; only a hint.
void StartWriteBack(const OpenFile& file, std::uint64_t from, std::uint64_t size);
Status Flush(const OpenFile& file);

// Gives the new file what the old one (`held`) was: owner and group as far
// as the system allows, permissions, access control list, attributes. For a
// new target (`held` closed) the file gets what a file created at `target`
// would get.
Status KeepMetadata(const OpenFile& held, const OpenFile& file, const Path& target);

// Puts the new file at `temporary` in the target's place in one step. Both
// files are closed once it returns; a new file it could not put in place is
// removed.
Status Replace(OpenFile& file, const Path& temporary, OpenFile& held, const Path& target);

// Gives the open file at `from` the name `to`, which must be free; the file
// stays open.
Status Rename(const OpenFile& file, const Path& from, const Path& to);

// Gives the file held open as `held` (found at `target`) the further name
// `name`, a hard link, only where nothing is at `name` (kExists otherwise).
// Fails where the file system has no hard links.
Status LinkTo(const OpenFile& held, const Path& target, const Path& name);

// Opens the file held open as `held` (found at `target`) once more, for
// reading.
Status OpenToRead(const OpenFile& held, const Path& target, OpenFile& reader);

// Makes the folder's entries durable (a rename is durable only then).
void FlushFolder(const Path& folder);

// Removes the name `path` where it still leads to the open `file`, and
// closes it.
void Discard(OpenFile& file, const Path& path);

// The names in `folder` (a path ending with a delimiter, or empty for the
// current folder) that begin with `prefix`.
std::vector<Path> NamesStartingWith(const Path& folder, const Path& prefix);

// Opens the file at `path` for reading only when it can be shown to be one
// that a save of this user made and left behind: a regular file, not a link,
// of one link, that no running save holds.
bool OpenLeftover(const Path& path, OpenFile& file);

}  // namespace dide::sys::save

#pragma once
// File services for loads and saves. Every operation opens, works and closes:
// no file is held open between calls.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "sys/Path.h"
#include "sys/Status.h"

namespace dide::sys {

// A file read from its start, piece by piece into the caller's memory, so
// that a load needs no copy of the whole file. While it is open, other
// programs may read the file but not write it.
class FileReader {
 public:
  FileReader();
  ~FileReader();
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  // Opens the file, after finishing a save that was cut short while it wrote
  // the file in place, so that the file read is whole. Fails when the file is
  // missing, a folder, not a regular file, not readable, or held for writing
  // by another program.
  Status Open(const Path& path);
  // Opens the file as it is, a save cut short left as it stands; fails as
  // Open does.
  Status OpenAsItIs(const Path& path);
  // The file's length when it was opened.
  std::uint64_t Size() const { return size_; }
  // The file's next bytes into `into`, until it is full or the file ends;
  // `got` receives how many were read, fewer only at the file's end.
  Status Read(std::span<std::byte> into, std::size_t& got);

 private:
  struct Handle;
  std::unique_ptr<Handle> handle_;
  std::uint64_t size_ = 0;
};

// Whether the path names something that is not a folder. Symbolic links are
// followed: a link to a folder, or one that leads nowhere, does not exist; a
// link to a file exists when the file can be opened for reading. Where the
// path's attributes cannot be read for another reason than absence (access
// denied), the listing of its folder decides.
bool FileExists(const Path& path);

// Whether anything at all is at the path: a file, a folder, or a symbolic
// link, even one that leads nowhere.
bool PathIsTaken(const Path& path);

// The length in bytes of the file at the path, symbolic links followed.
// kNotFound when nothing is there (or a link leads nowhere), kIsFolder or
// kNotRegularFile when something other than a file is, and the system's
// failure when the path cannot be examined.
Status FileSize(const Path& path, std::uint64_t& size);

// The fingerprint (see util/Fingerprint.h) of the file's bytes, read piece by
// piece so that no copy of the whole is held; `size` receives the number of
// bytes read. Opens the file as FileReader::OpenAsItIs does and fails like it.
Status FingerprintFile(const Path& path, std::uint64_t& fingerprint, std::uint64_t& size);

// Deletes the file (not a folder).
Status RemoveFile(const Path& path);

// Renames `from` to `to` in one step, failing if `to` already exists.
Status RenameWithoutReplacing(const Path& from, const Path& to);

}  // namespace dide::sys

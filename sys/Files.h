#pragma once
// File services for loads and saves. Every operation opens, works and closes:
// no file is held open between calls.

#include <cstddef>
#include <cstdint>
#include <span>

#include "sys/Path.h"
#include "sys/Status.h"
#include "util/ByteBuffer.h"

namespace dide::sys {

// Reads the whole file into `bytes`, sized to the file's length first and read
// in one request. While it is open, other programs may read the file but not
// write it. Fails when the file is missing, a folder, not a regular file, not
// readable, held for writing by another program, or too large for memory, and
// when the file gives fewer bytes than its length. On failure `bytes` is
// untouched.
Status ReadWholeFile(const Path& path, ByteBuffer& bytes);
// ReadWholeFile of no more than the file's first `at_most` bytes; `cut` tells
// whether the file goes on past them.
Status ReadFileStart(const Path& path, std::size_t at_most, ByteBuffer& bytes, bool& cut);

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
// bytes read. Opens the file as ReadWholeFile does and fails like it.
Status FingerprintFile(const Path& path, std::uint64_t& fingerprint, std::uint64_t& size);

// Deletes the file (not a folder).
Status RemoveFile(const Path& path);

// Renames `from` to `to` in one step, failing if `to` already exists.
Status RenameWithoutReplacing(const Path& from, const Path& to);

}  // namespace dide::sys

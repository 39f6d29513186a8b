#pragma once
// A file this process keeps open for its whole use and holds against every
// other process of this program: while it is held, another process's attempt
// to hold it fails, and when the process ends however it ends, the hold ends
// with it. Appends reach the system's cache at once and the disk at Flush.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "sys/Path.h"
#include "sys/SafeSave.h"
#include "sys/Status.h"
#include "util/ByteBuffer.h"

namespace dide::sys {

// Makes a file's whole content into the sink, returning the first failure.
using ContentMaker = std::function<Status(ByteSink& sink)>;

class HeldFile {
 public:
  HeldFile();
  ~HeldFile();
  HeldFile(HeldFile&& other) noexcept;
  HeldFile& operator=(HeldFile&& other) noexcept;

  bool IsOpen() const;

  // Opens the regular file at `path` for reading and appending and holds it.
  // kSharingViolation when another process holds it; kNotFound also when the
  // file went away while it was being opened.
  Status OpenExisting(const Path& path);
  // Makes a new file at `path` holding what `make` makes, held and filled
  // before it appears there, so that no other process ever sees it unheld
  // or unfilled; Flush makes it durable. kSharingViolation when something
  // already lies at `path`.
  Status CreateNew(const Path& path, const ContentMaker& make);

  // The whole file as it is now; kOutOfMemory when it does not fit.
  Status ReadAll(ByteBuffer& bytes);
  // Appends at the end; a failure may leave part of the bytes behind.
  Status Append(std::span<const std::byte> bytes);
  // Cuts the file to `size` bytes; appends go on from there.
  Status Truncate(std::uint64_t size);
  // Makes what was appended durable on the disk.
  Status Flush();

  // Replaces the held file at `path` crash-safely by what `make` makes (a
  // new file beside it, held from the start, flushed, renamed over it): a
  // crash at any moment leaves the old content or the new. Afterwards the new
  // file is the one held; on failure the old one still is, unchanged.
  Status Replace(const Path& path, const ContentMaker& make);

  // Removes the file at `path` (the held one) and ends the hold.
  Status RemoveAndClose(const Path& path);
  // Ends the hold; the file stays.
  void Close();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The names of the entries of `folder` (neither "." nor "..").
Status NamesInFolder(const Path& folder, std::vector<Path>& names);

}  // namespace dide::sys

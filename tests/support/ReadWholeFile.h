#pragma once
// A whole file read as a load reads it (sys::FileReader), into memory of its
// own: for tests that look at what the load's open and read find.

#include <cstddef>
#include <utility>

#include "sys/Files.h"
#include "sys/Path.h"
#include "sys/Status.h"
#include "util/ByteBuffer.h"

namespace dide::test {

// The file's bytes up to the length it had when opened; kShortRead when it
// ends before. On failure `bytes` is untouched.
inline sys::Status ReadWholeFile(const sys::Path& path, ByteBuffer& bytes) {
  sys::FileReader file;
  if (sys::Status opened = file.Open(path); !opened)
    return opened;
  ByteBuffer read(static_cast<std::size_t>(file.Size()));
  std::size_t got = 0;
  if (sys::Status status = file.Read(read.Span(), got); !status)
    return status;
  if (got != read.Size())
    return sys::Status(sys::ErrorKind::kShortRead, 0);
  bytes = std::move(read);
  return sys::Status::Ok();
}

}  // namespace dide::test

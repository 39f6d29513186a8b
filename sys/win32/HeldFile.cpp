// Held files on Win32: the holder opens the file for reading and writing
// and lets others only read it (and rename or delete it, which the holder
// itself does), so that another process's open for writing fails with a
// sharing violation until the holder's handle closes, as it does when the
// process ends. A new file is filled under a name of its own beside the
// target and renamed into place while held; a replacement is renamed over
// the old file once that one's handle is closed, since Windows replaces no
// open file.

#include "sys/HeldFile.h"

#include <algorithm>
#include <new>

#include "sys/MemoryAdvice.h"
#include "sys/win32/LastError.h"
#include "sys/win32/UniqueHandle.h"
#include "sys/win32/Wide.h"

namespace dide::sys {
namespace {

constexpr DWORD kAccess = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_DELETE;

Path ReplacementName(const Path& path) {
  return path + u".new";
}

Status LastFailure() {
  return StatusFromError(GetLastError());
}

Status WriteAtEnd(HANDLE file, std::span<const std::byte> bytes) {
  LARGE_INTEGER zero{};
  if (!SetFilePointerEx(file, zero, nullptr, FILE_END))
    return LastFailure();
  constexpr std::size_t kLargestWrite = 0x40000000;
  while (!bytes.empty()) {
    const DWORD request = static_cast<DWORD>(std::min(bytes.size(), kLargestWrite));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), request, &written, nullptr))
      return LastFailure();
    if (written == 0)
      return StatusFromError(ERROR_WRITE_FAULT);
    bytes = bytes.subspan(written);
  }
  return Status::Ok();
}

class HandleSink final : public ByteSink {
 public:
  explicit HandleSink(HANDLE file) : file_(file) {}
  Status Append(std::span<const std::byte> bytes) override { return WriteAtEnd(file_, bytes); }

 private:
  HANDLE file_;
};

// The file beside `path` that a new content is made in, held, filled, and
// flushed when `flush`. A sharing violation means another process makes one
// there.
Status MakeFilled(const Path& path, const ContentMaker& make, bool flush, UniqueHandle& file) {
  file = UniqueHandle(CreateFileW(AsWide(ReplacementName(path)), kAccess, kShare, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file)
    return LastFailure();
  HandleSink sink(file.Get());
  Status status;
  try {
    status = make(sink);
  } catch (const std::bad_alloc&) {
    status = Status(ErrorKind::kOutOfMemory, ERROR_NOT_ENOUGH_MEMORY);
  }
  if (status && flush && !FlushFileBuffers(file.Get()))
    status = LastFailure();
  if (!status) {
    file.Close();
    DeleteFileW(AsWide(ReplacementName(path)));
  }
  return status;
}

}  // namespace

struct HeldFile::Impl {
  UniqueHandle file;
};

HeldFile::HeldFile() : impl_(std::make_unique<Impl>()) {}
HeldFile::~HeldFile() = default;
HeldFile::HeldFile(HeldFile&& other) noexcept = default;
HeldFile& HeldFile::operator=(HeldFile&& other) noexcept = default;

bool HeldFile::IsOpen() const {
  return impl_ && static_cast<bool>(impl_->file);
}

Status HeldFile::OpenExisting(const Path& path) {
  UniqueHandle file(CreateFileW(AsWide(path), kAccess, kShare, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file)
    return LastErrorFor(path);
  if (GetFileType(file.Get()) != FILE_TYPE_DISK)
    return Status(ErrorKind::kNotRegularFile, ERROR_BAD_FILE_TYPE);
  impl_->file = std::move(file);
  return Status::Ok();
}

Status HeldFile::CreateNew(const Path& path, const ContentMaker& make) {
  UniqueHandle file;
  if (Status made = MakeFilled(path, make, false, file); !made)
    return made;
  if (!MoveFileExW(AsWide(ReplacementName(path)), AsWide(path), MOVEFILE_WRITE_THROUGH)) {
    const DWORD error = GetLastError();
    file.Close();
    DeleteFileW(AsWide(ReplacementName(path)));
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS
               ? Status(ErrorKind::kSharingViolation, static_cast<int>(error))
               : StatusFromError(error);
  }
  impl_->file = std::move(file);
  return Status::Ok();
}

Status HeldFile::ReadAll(ByteBuffer& bytes) {
  HANDLE file = impl_->file.Get();
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file, &size))
    return LastFailure();
  if (static_cast<std::uint64_t>(size.QuadPart) > SIZE_MAX / 2)
    return Status(ErrorKind::kOutOfMemory, ERROR_NOT_ENOUGH_MEMORY);
  ByteBuffer buffer;
  try {
    buffer = ByteBuffer(static_cast<std::size_t>(size.QuadPart));
  } catch (const std::bad_alloc&) {
    return Status(ErrorKind::kOutOfMemory, ERROR_NOT_ENOUGH_MEMORY);
  }
  AdviseLargePages(buffer.Data(), buffer.Size());
  LARGE_INTEGER zero{};
  if (!SetFilePointerEx(file, zero, nullptr, FILE_BEGIN))
    return LastFailure();
  std::size_t got = 0;
  while (got < buffer.Size()) {
    const DWORD request =
        static_cast<DWORD>(std::min<std::size_t>(buffer.Size() - got, 0x40000000));
    DWORD read = 0;
    if (!ReadFile(file, buffer.Data() + got, request, &read, nullptr))
      return LastFailure();
    if (read == 0)
      break;
    got += read;
  }
  if (got != buffer.Size())
    return Status(ErrorKind::kShortRead, 0);
  bytes = std::move(buffer);
  return Status::Ok();
}

Status HeldFile::Append(std::span<const std::byte> bytes) {
  return WriteAtEnd(impl_->file.Get(), bytes);
}

Status HeldFile::Truncate(std::uint64_t size) {
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(size);
  if (!SetFilePointerEx(impl_->file.Get(), at, nullptr, FILE_BEGIN) ||
      !SetEndOfFile(impl_->file.Get())) {
    return LastFailure();
  }
  return Status::Ok();
}

Status HeldFile::Flush() {
  if (!FlushFileBuffers(impl_->file.Get()))
    return LastFailure();
  return Status::Ok();
}

Status HeldFile::Replace(const Path& path, const ContentMaker& make) {
  UniqueHandle file;
  if (Status made = MakeFilled(path, make, true, file); !made)
    return made;
  // An open file cannot be replaced: the old one is let go for the rename
  // and taken again if the rename fails.
  impl_->file.Close();
  if (MoveFileExW(AsWide(ReplacementName(path)), AsWide(path),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    impl_->file = std::move(file);
    return Status::Ok();
  }
  const Status failed = LastFailure();
  file.Close();
  DeleteFileW(AsWide(ReplacementName(path)));
  (void)OpenExisting(path);
  return failed;
}

Status HeldFile::RemoveAndClose(const Path& path) {
  // Deleted once the last handle closes, which is the next line.
  const Status status = DeleteFileW(AsWide(path)) ? Status::Ok() : LastFailure();
  impl_->file.Close();
  DeleteFileW(AsWide(ReplacementName(path)));
  return status;
}

void HeldFile::Close() {
  impl_->file.Close();
}

Status NamesInFolder(const Path& folder, std::vector<Path>& names) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileExW(AsWide(folder + u"*"), FindExInfoBasic, &found,
                                   FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE)
    return LastFailure();
  do {
    const Path name = FromWide(found.cFileName);
    if (name != u"." && name != u"..")
      names.push_back(name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return Status::Ok();
}

}  // namespace dide::sys

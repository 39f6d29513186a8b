// Loads, the existence test, deletion and renaming, on the wide Win32 file
// API. The crash-safe save's steps are in SaveSteps.cpp.
#include "sys/Files.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>

#include "sys/win32/LastError.h"
#include "sys/win32/UniqueHandle.h"
#include "sys/win32/Wide.h"

namespace dide::sys {
namespace {

// ReadFile counts in DWORD; a file too large for one request (only the
// 64-bit build can hold one) is read in pieces of this size.
constexpr DWORD kLargestRead = 0x40000000;

// Absence, as the existence test means it: the file is missing, a folder on
// its path is missing, or the name is invalid.
bool IsAbsence(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_DIRECTORY:
      return true;
    default:
      return false;
  }
}

// A symbolic link, followed: it exists when what it leads to is a file that
// can be opened for reading, or one that another program holds in a way
// that shuts a reader out.
bool LinkLeadsToFile(const Path& path) {
  UniqueHandle target(CreateFileW(AsWide(path), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!target)
    return GetLastError() == ERROR_SHARING_VIOLATION;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(target.Get(), &info))
    return false;
  return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Where the attributes cannot be read (access denied), the folder's listing
// still tells whether a file of that name is there.
bool ListingShowsFile(const Path& path) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(AsWide(path), &found);
  if (search == INVALID_HANDLE_VALUE)
    return false;
  FindClose(search);
  return (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

struct FileReader::Handle {
  UniqueHandle file;
};

FileReader::FileReader() = default;
FileReader::~FileReader() = default;

Status FileReader::OpenAsItIs(const Path& path) {
  // Reading only; others may read the file meanwhile but not write it, and
  // the open fails when someone already holds it for writing.
  auto handle = std::make_unique<Handle>();
  handle->file =
      UniqueHandle(CreateFileW(AsWide(path), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!handle->file)
    return LastErrorFor(path);
  if (GetFileType(handle->file.Get()) != FILE_TYPE_DISK)
    return Status(ErrorKind::kNotRegularFile, ERROR_BAD_FILE_TYPE);
  LARGE_INTEGER size;
  if (!GetFileSizeEx(handle->file.Get(), &size))
    return StatusFromError(GetLastError());
  handle_ = std::move(handle);
  size_ = static_cast<std::uint64_t>(size.QuadPart);
  return Status::Ok();
}

Status FileReader::Read(std::span<std::byte> into, std::size_t& got) {
  got = 0;
  if (!handle_)
    return Status(ErrorKind::kIo, ERROR_INVALID_HANDLE);
  while (got < into.size()) {
    const DWORD request =
        static_cast<DWORD>(std::min<std::size_t>(into.size() - got, kLargestRead));
    DWORD n = 0;
    if (!ReadFile(handle_->file.Get(), into.data() + got, request, &n, nullptr))
      return StatusFromError(GetLastError());
    if (n == 0)
      break;
    got += n;
  }
  return Status::Ok();
}

bool FileExists(const Path& path) {
  const DWORD attributes = GetFileAttributesW(AsWide(path));
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    if (IsAbsence(GetLastError()))
      return false;
    return ListingShowsFile(path);
  }
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
    return LinkLeadsToFile(path);
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

Status FileSize(const Path& path, std::uint64_t& size) {
  // Opened for its attributes only, which another program's lock without
  // sharing does not refuse; a symbolic link is followed.
  UniqueHandle file(CreateFileW(AsWide(path), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file) {
    const DWORD error = GetLastError();
    return IsAbsence(error) ? Status(ErrorKind::kNotFound, error) : LastErrorFor(path);
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file.Get(), &info))
    return StatusFromError(GetLastError());
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
    return Status(ErrorKind::kIsFolder, ERROR_DIRECTORY);
  size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  return Status::Ok();
}

bool PathIsTaken(const Path& path) {
  // GetFileAttributesW does not follow a symbolic link: a link that leads
  // nowhere still takes its name. A path that cannot be examined for another
  // reason than absence counts as taken, so that nothing is put over it.
  if (GetFileAttributesW(AsWide(path)) != INVALID_FILE_ATTRIBUTES)
    return true;
  return !IsAbsence(GetLastError());
}

Status RemoveFile(const Path& path) {
  if (DeleteFileW(AsWide(path)))
    return Status::Ok();
  return LastErrorFor(path);
}

Status RenameWithoutReplacing(const Path& from, const Path& to) {
  // Without MOVEFILE_REPLACE_EXISTING the move fails when `to` exists.
  if (MoveFileExW(AsWide(from), AsWide(to), MOVEFILE_WRITE_THROUGH))
    return Status::Ok();
  return LastErrorFor(from);
}

}  // namespace dide::sys

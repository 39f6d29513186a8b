// The crash-safe save's steps on the wide Win32 file API. Other programs are
// kept out by sharing modes: the target and the temporary file are held open
// to no one else while the save writes.

#include "sys/SaveSteps.h"

#include <algorithm>

#include "sys/win32/LastError.h"
#include "sys/win32/UniqueHandle.h"
#include "sys/win32/Wide.h"

namespace dide::sys::save {
namespace {

// The attributes a replaced file keeps. Read-only, hidden and system files
// are never replaced, so none of those three is ever carried over.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_OFFLINE;

HANDLE Handle(const OpenFile& file) {
  return reinterpret_cast<HANDLE>(file.Native());
}

OpenFile Own(HANDLE handle) {
  return OpenFile(reinterpret_cast<std::intptr_t>(handle));
}

Status LastStatus() {
  return StatusFromError(GetLastError());
}

// A save refuses a target that the system's own save would refuse: a folder,
// a read-only file, and (as CreateFileW does for CREATE_ALWAYS) a hidden or
// system file.
Status CheckTargetAttributes(DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_DIRECTORY)
    return Status(ErrorKind::kIsFolder, ERROR_ACCESS_DENIED);
  if (attributes & FILE_ATTRIBUTE_READONLY)
    return Status(ErrorKind::kReadOnly, ERROR_ACCESS_DENIED);
  if (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))
    return Status(ErrorKind::kAccessDenied, ERROR_ACCESS_DENIED);
  return Status::Ok();
}

// The file a symbolic link leads to. Empty when the link leads nowhere.
Path LinkDestination(const Path& link) {
  UniqueHandle file(CreateFileW(AsWide(link), 0,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file)
    return {};
  Path destination(MAX_PATH, u'\0');
  for (;;) {
    const DWORD length = GetFinalPathNameByHandleW(file.Get(), AsWide(destination.data()),
                                                   static_cast<DWORD>(destination.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0)
      return {};
    if (length < destination.size()) {
      destination.resize(length);
      return destination;
    }
    destination.resize(length + 1);  // the length asked for includes the terminator
  }
}

}  // namespace

bool OpenFile::Close() {
  if (!IsOpen())
    return true;
  return CloseHandle(reinterpret_cast<HANDLE>(Release())) != FALSE;
}

Status FinalPath(const Path& path, Path& target) {
  target = path;
  const DWORD attributes = GetFileAttributesW(AsWide(path));
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
      !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    target = LinkDestination(path);
    if (target.empty())
      return Status(ErrorKind::kNotFound, ERROR_FILE_NOT_FOUND);
  }
  return Status::Ok();
}

Status HoldTarget(const Path& target, OpenFile& held) {
  const DWORD attributes = GetFileAttributesW(AsWide(target));
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    if (GetLastError() == ERROR_FILE_NOT_FOUND)
      return Status::Ok();  // a new file; its folder is checked when it is made
    return LastErrorFor(target);
  }
  if (Status refused = CheckTargetAttributes(attributes); !refused)
    return refused;
  // Held for reading and writing and open to no one else: this fails before
  // anything is written when the user may not write the file or another
  // program has it open, and keeps others out until the save is over.
  HANDLE file = CreateFileW(AsWide(target), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return LastErrorFor(target);
  held = Own(file);
  return Status::Ok();
}

Status CreateNewFile(const Path& path, OpenFile& file, bool& taken) {
  HANDLE created = CreateFileW(AsWide(path), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (created == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    taken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
    return StatusFromError(error);
  }
  file = Own(created);
  return Status::Ok();
}

Status WriteAll(const OpenFile& file, std::span<const std::byte> bytes) {
  // WriteFile counts in DWORD: a very large text is written in pieces.
  constexpr std::size_t kLargestWrite = 0x40000000;
  while (!bytes.empty()) {
    const DWORD request = static_cast<DWORD>(std::min(bytes.size(), kLargestWrite));
    DWORD written = 0;
    if (!WriteFile(Handle(file), bytes.data(), request, &written, nullptr))
      return LastStatus();
    if (written == 0)
      return StatusFromError(ERROR_WRITE_FAULT);
    bytes = bytes.subspan(written);
  }
  return Status::Ok();
}

void StartWriteBack(const OpenFile&, std::uint64_t, std::uint64_t) {}

Status Truncate(const OpenFile& file) {
  LARGE_INTEGER start{};
  if (!SetFilePointerEx(Handle(file), start, nullptr, FILE_BEGIN) || !SetEndOfFile(Handle(file)))
    return LastStatus();
  return Status::Ok();
}

Status Flush(const OpenFile& file) {
  if (!FlushFileBuffers(Handle(file)))
    return LastStatus();
  return Status::Ok();
}

Status KeepMetadata(const OpenFile& held, const OpenFile& file) {
  if (!held.IsOpen())
    return Status::Ok();
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(Handle(held), &info))
    return LastStatus();
  FILE_BASIC_INFO basic{};  // times of zero are left as they are
  const DWORD kept = info.dwFileAttributes & kKeptAttributes;
  basic.FileAttributes = kept ? kept : FILE_ATTRIBUTE_NORMAL;
  if (!SetFileInformationByHandle(Handle(file), FileBasicInfo, &basic, sizeof basic))
    return LastStatus();
  return Status::Ok();
}

Status Replace(OpenFile& file, const Path& temporary, OpenFile& held, const Path& target) {
  // One rename, which replaces the target at once. ReplaceFileW takes two
  // steps, and a save ended between them leaves no file under the name.
  if (!file.Close())
    return LastStatus();
  held.Close();
  if (!MoveFileExW(AsWide(temporary), AsWide(target),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return LastStatus();
  }
  return Status::Ok();
}

void FlushFolder(const Path&) {}

void Discard(OpenFile& file, const Path& path) {
  file.Close();
  DeleteFileW(AsWide(path));
}

std::vector<Path> NamesStartingWith(const Path& folder, const Path& prefix) {
  std::vector<Path> names;
  const Path pattern = folder + prefix + u"*";
  WIN32_FIND_DATAW found;
  HANDLE search =
      FindFirstFileExW(AsWide(pattern), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE)
    return names;
  do {
    names.emplace_back(FromWide(found.cFileName));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

void RemoveIfLeftover(const Path& path) {
  // Opened to no one else, which fails while a save still holds it, and
  // without following a link; deleted through the very handle examined.
  UniqueHandle file(CreateFileW(AsWide(path), DELETE | FILE_READ_ATTRIBUTES, 0, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file)
    return;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file.Get(), &info) ||
      (info.dwFileAttributes &
       (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_READONLY)) ||
      info.nNumberOfLinks != 1) {
    return;
  }
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  SetFileInformationByHandle(file.Get(), FileDispositionInfo, &disposition, sizeof disposition);
}

}  // namespace dide::sys::save

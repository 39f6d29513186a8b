// The crash-safe save's steps on the wide Win32 file API. Other programs are
// kept out by sharing modes: the target and the save's own files are held
// open to no one else while the save runs.

#include "sys/SaveSteps.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "sys/win32/LastError.h"
#include "sys/win32/UniqueHandle.h"
#include "sys/win32/Wide.h"

namespace dide::sys::save {
namespace {

// The attributes a replaced file keeps. Read-only files are never replaced.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED |
                                  FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_HIDDEN |
                                  FILE_ATTRIBUTE_SYSTEM;

HANDLE Handle(const OpenFile& file) {
  return reinterpret_cast<HANDLE>(file.Native());
}

OpenFile Own(HANDLE handle) {
  return OpenFile(reinterpret_cast<std::intptr_t>(handle));
}

Status LastStatus() {
  return StatusFromError(GetLastError());
}

// A save refuses a folder and a read-only file. Hidden and system files are
// saved like any other and stay hidden or system.
Status CheckTargetAttributes(DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_DIRECTORY)
    return Status(ErrorKind::kIsFolder, ERROR_ACCESS_DENIED);
  if (attributes & FILE_ATTRIBUTE_READONLY)
    return Status(ErrorKind::kReadOnly, ERROR_ACCESS_DENIED);
  return Status::Ok();
}

// Reads or writes at `offset` of a file opened for synchronous access.
OVERLAPPED At(std::uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

// WriteFile and ReadFile count in DWORD: a very large text goes in pieces.
constexpr std::size_t kLargestRequest = 0x40000000;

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

Status HoldTarget(const Path& target, OpenFile& held, std::uint32_t& links) {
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
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info))
    return LastStatus();
  links = info.nNumberOfLinks;
  return Status::Ok();
}

Status CreateNewFile(const Path& path, OpenFile& file, bool& taken) {
  HANDLE created = CreateFileW(AsWide(path), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                               CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (created == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    taken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
    return StatusFromError(error);
  }
  file = Own(created);
  return Status::Ok();
}

Status WriteAll(const OpenFile& file, std::span<const std::byte> bytes) {
  while (!bytes.empty()) {
    const DWORD request = static_cast<DWORD>(std::min(bytes.size(), kLargestRequest));
    DWORD written = 0;
    if (!WriteFile(Handle(file), bytes.data(), request, &written, nullptr))
      return LastStatus();
    if (written == 0)
      return StatusFromError(ERROR_WRITE_FAULT);
    bytes = bytes.subspan(written);
  }
  return Status::Ok();
}

Status WriteAt(const OpenFile& file, std::uint64_t offset, std::span<const std::byte> bytes) {
  while (!bytes.empty()) {
    const DWORD request = static_cast<DWORD>(std::min(bytes.size(), kLargestRequest));
    OVERLAPPED at = At(offset);
    DWORD written = 0;
    if (!WriteFile(Handle(file), bytes.data(), request, &written, &at))
      return LastStatus();
    if (written == 0)
      return StatusFromError(ERROR_WRITE_FAULT);
    bytes = bytes.subspan(written);
    offset += written;
  }
  return Status::Ok();
}

Status ReadAt(const OpenFile& file, std::uint64_t offset, std::span<std::byte> into,
              std::size_t& got) {
  OVERLAPPED at = At(offset);
  DWORD read = 0;
  const DWORD request = static_cast<DWORD>(std::min(into.size(), kLargestRequest));
  if (!ReadFile(Handle(file), into.data(), request, &read, &at)) {
    if (GetLastError() != ERROR_HANDLE_EOF)
      return LastStatus();
    read = 0;
  }
  got = read;
  return Status::Ok();
}

Status Length(const OpenFile& file, std::uint64_t& length) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(Handle(file), &size))
    return LastStatus();
  length = static_cast<std::uint64_t>(size.QuadPart);
  return Status::Ok();
}

Status SetLength(const OpenFile& file, std::uint64_t length) {
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(length);
  if (!SetFilePointerEx(Handle(file), end, nullptr, FILE_BEGIN) || !SetEndOfFile(Handle(file)))
    return LastStatus();
  return Status::Ok();
}

// Room is found as the bytes are written; a failure there leaves the whole
// new text for the next load.
Status Reserve(const OpenFile&, std::uint64_t) {
  return Status::Ok();
}

void StartWriteBack(const OpenFile&, std::uint64_t, std::uint64_t) {}

Status Flush(const OpenFile& file) {
  if (!FlushFileBuffers(Handle(file)))
    return LastStatus();
  return Status::Ok();
}

Status KeepMetadata(const OpenFile& held, const OpenFile& file, const Path&) {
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
    const Status status = LastStatus();
    DeleteFileW(AsWide(temporary));  // closed already, so removed by its name
    return status;
  }
  return Status::Ok();
}

Status LinkTo(const OpenFile&, const Path& target, const Path& name) {
  // Fails where the name is taken (ERROR_ALREADY_EXISTS) and on volumes
  // without hard links.
  if (!CreateHardLinkW(AsWide(name), AsWide(target), nullptr))
    return LastStatus();
  return Status::Ok();
}

Status OpenToRead(const OpenFile& held, const Path&, OpenFile& reader) {
  HANDLE copy = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), Handle(held), GetCurrentProcess(), &copy, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    return LastStatus();
  }
  reader = Own(copy);
  return Status::Ok();
}

Status Rename(const OpenFile& file, const Path&, const Path& to) {
  // Through the handle, which holds the file open to no one else.
  const std::size_t name_bytes = to.size() * sizeof(wchar_t);
  std::vector<std::byte> buffer(sizeof(FILE_RENAME_INFO) + name_bytes);
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = FALSE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(name_bytes);
  std::copy(to.begin(), to.end(), reinterpret_cast<char16_t*>(rename->FileName));
  if (!SetFileInformationByHandle(Handle(file), FileRenameInfo, rename,
                                  static_cast<DWORD>(buffer.size()))) {
    return LastStatus();
  }
  return Status::Ok();
}

void FlushFolder(const Path&) {}

void Discard(OpenFile& file, const Path&) {
  // Deleted through the handle, which holds the file open to no one else.
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  SetFileInformationByHandle(Handle(file), FileDispositionInfo, &disposition, sizeof disposition);
  file.Close();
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

bool OpenLeftover(const Path& path, OpenFile& file) {
  // Opened to no one else, which fails while a save still holds it, and
  // without following a link.
  HANDLE found = CreateFileW(AsWide(path), GENERIC_READ | DELETE, 0, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (found == INVALID_HANDLE_VALUE)
    return false;
  OpenFile opened = Own(found);
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(found, &info) ||
      (info.dwFileAttributes &
       (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_READONLY)) ||
      info.nNumberOfLinks != 1) {
    return false;
  }
  file = std::move(opened);
  return true;
}

}  // namespace dide::sys::save

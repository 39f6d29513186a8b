/*
 * Sorts Win32 error numbers into the program's error kinds and, in the other direction, finds
 * words for a status. The number stays in the Status beside its kind, so SystemReason can look up
 * the text after the thread's last error has changed.
 */
#include "sys/win32/LastError.h"

#include "sys/win32/Wide.h"

namespace dide::sys {

Status StatusFromError(DWORD error) {
  // A number not listed below stays kIo but keeps its code.
  ErrorKind kind = ErrorKind::kIo;
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      kind = ErrorKind::kNotFound;
      break;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
      kind = ErrorKind::kAccessDenied;
      break;
    case ERROR_WRITE_PROTECT:
      kind = ErrorKind::kReadOnly;
      break;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
    case ERROR_UNABLE_TO_REMOVE_REPLACED:
      kind = ErrorKind::kSharingViolation;
      break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      kind = ErrorKind::kExists;
      break;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      kind = ErrorKind::kOutOfMemory;
      break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      kind = ErrorKind::kNoSpace;
      break;
    default:
      break;
  }
  return Status(kind, static_cast<int>(error));
}

Status LastErrorFor(const Path& path) {
  // Read first, since GetFileAttributesW may overwrite the last error.
  const DWORD error = GetLastError();
  if (error == ERROR_ACCESS_DENIED) {
    const DWORD attributes = GetFileAttributesW(AsWide(path));
    // INVALID_FILE_ATTRIBUTES has every bit set, so the directory bit alone would take a failed
    // query for a folder.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return Status(ErrorKind::kIsFolder, static_cast<int>(error));
    }
  }
  return StatusFromError(error);
}

std::u16string SystemReason(const Status& status) {
  std::u16string reason;
  // Windows words code 0 as success, so a failure carrying it, such as kShortRead from
  // HeldFile::ReadAll, goes straight to Message().
  if (status.Code() != 0) {
    wchar_t* words = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system stores a buffer's address in `words`, hence
    // the cast; LocalFree must release it.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(status.Code()), 0, reinterpret_cast<wchar_t*>(&words), 0,
        nullptr);
    if (length > 0 && words)
      reason.assign(FromWide(words), length);
    if (words)
      LocalFree(words);
  }
  // The system's text ends with a line break, which the message box would show.
  while (!reason.empty() &&
         (reason.back() == u'\r' || reason.back() == u'\n' || reason.back() == u' '))
    reason.pop_back();
  if (reason.empty()) {
    for (const char c : status.Message())
      reason += static_cast<char16_t>(c);
  }
  return reason;
}

}  // namespace dide::sys

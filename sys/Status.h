#pragma once
// The outcome of an operating-system service: success, or what failed and the
// system's own error number (errno on POSIX, GetLastError() on Windows).

#include <string>

namespace dide::sys {

enum class ErrorKind {
  kNone,
  kNotFound,          // the file, or a folder on its path, is missing
  kIsFolder,          // the path names a folder
  kAccessDenied,      // the user may not open, create or write it
  kReadOnly,          // the file has no write permission (or a read-only attribute)
  kSharingViolation,  // another program holds the file in a way that shuts us out
  kOutOfMemory,       // the bytes or the text do not fit in memory
  kNoSpace,           // the disk or the user's quota is full
  kNotRegularFile,    // a device, a pipe or a socket: never read or written
  kShortRead,         // the file gave fewer bytes than its length
  kExists,            // something is already at a name that must be free
  kIo,                // any other failure
};

class Status {
 public:
  Status() = default;
  Status(ErrorKind kind, int code) : kind_(kind), code_(code) {}

  static Status Ok() { return {}; }

  bool IsOk() const { return kind_ == ErrorKind::kNone; }
  explicit operator bool() const { return IsOk(); }
  ErrorKind Kind() const { return kind_; }
  int Code() const { return code_; }

  // A short English description, for test output and error boxes.
  std::string Message() const;

 private:
  ErrorKind kind_ = ErrorKind::kNone;
  int code_ = 0;
};

// The system's own words for the failure (strerror on POSIX, FormatMessage on
// Windows, in the system's language there), for the user to read; the short
// English description where the system gave no error number.
std::u16string SystemReason(const Status& status);

}  // namespace dide::sys

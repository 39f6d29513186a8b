/*
 * Turns a Status into one line of English: a fixed phrase chosen by its kind, then its error
 * number, without asking the system for any text.
 */
#include "sys/Status.h"

namespace dide::sys {

std::string Status::Message() const {
  // Survives the switch only if kind_ holds a value that is no enumerator, since each enumerator
  // has a case and there is no default.
  const char* what = "unknown failure";
  switch (kind_) {
    case ErrorKind::kNone:
      what = "no error";
      break;
    case ErrorKind::kNotFound:
      what = "file not found";
      break;
    case ErrorKind::kIsFolder:
      what = "the path names a folder";
      break;
    case ErrorKind::kAccessDenied:
      what = "access denied";
      break;
    case ErrorKind::kReadOnly:
      what = "the file is read-only";
      break;
    case ErrorKind::kSharingViolation:
      what = "the file is in use by another program";
      break;
    case ErrorKind::kOutOfMemory:
      what = "out of memory";
      break;
    case ErrorKind::kNoSpace:
      what = "no space left on the disk";
      break;
    case ErrorKind::kNotRegularFile:
      what = "not a regular file";
      break;
    case ErrorKind::kShortRead:
      what = "the file could not be read whole";
      break;
    case ErrorKind::kExists:
      what = "something is already there";
      break;
    case ErrorKind::kIo:
      what = "input/output error";
      break;
  }
  // The number is appended on success too: a default Status gives "no error (system error 0)".
  return std::string(what) + " (system error " + std::to_string(code_) + ")";
}

}  // namespace dide::sys

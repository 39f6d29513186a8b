/*
 * Sorts errno values into the program's error kinds and turns a status back into text, with the
 * number itself kept in the Status beside its kind.
 */
#include "sys/posix/Errno.h"

#include <cerrno>
#include <cstring>

namespace dide::sys {

Status FromErrno(int error) {
  ErrorKind kind = ErrorKind::kIo;
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      // A name too long or a loop of links leads to no file, so it counts as absent.
      kind = ErrorKind::kNotFound;
      break;
    case EISDIR:
      kind = ErrorKind::kIsFolder;
      break;
    case EACCES:
    case EPERM:
      kind = ErrorKind::kAccessDenied;
      break;
    case EROFS:
      kind = ErrorKind::kReadOnly;
      break;
    case EWOULDBLOCK:
    case ETXTBSY:
      // EWOULDBLOCK is how flock with LOCK_NB reports a lock held elsewhere.
      kind = ErrorKind::kSharingViolation;
      break;
    case EEXIST:
      kind = ErrorKind::kExists;
      break;
    case ENOMEM:
      kind = ErrorKind::kOutOfMemory;
      break;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      kind = ErrorKind::kNoSpace;
      break;
    default:
      break;
  }
  // Callers still test the number, as HeldFile::CreateNew does for EEXIST.
  return Status(kind, error);
}

std::u16string SystemReason(const Status& status) {
  // The program never sets a locale, so the words are the C library's
  // English ones, in ASCII.
  const std::string words = status.Code() != 0 ? std::strerror(status.Code()) : status.Message();
  std::u16string reason;
  // Works byte by byte, so a two-byte character would give two question marks.
  for (const char c : words)
    reason += static_cast<unsigned char>(c) < 0x80 ? static_cast<char16_t>(c) : u'?';
  return reason;
}

}  // namespace dide::sys

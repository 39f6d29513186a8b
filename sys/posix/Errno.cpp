#include "sys/posix/Errno.h"

#include <cerrno>

namespace dide::sys {

Status FromErrno(int error) {
  ErrorKind kind = ErrorKind::kIo;
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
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
      kind = ErrorKind::kSharingViolation;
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
  return Status(kind, error);
}

}  // namespace dide::sys

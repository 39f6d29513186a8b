// Loads and the other file services on POSIX. Other programs are kept out
// with advisory locks (flock), which every instance of this program honours:
// a load holds a shared lock, a save (sys/posix/SaveSteps.cpp) an exclusive
// one.

#include "sys/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "sys/posix/Errno.h"
#include "sys/posix/FdIo.h"
#include "sys/posix/FolderOf.h"
#include "sys/posix/NativePath.h"
#include "sys/posix/UniqueFd.h"

namespace dide::sys {
namespace {

Status LastError() {
  return FromErrno(errno);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Opens a regular file for reading, with the shared lock that keeps an
// instance's save out meanwhile; `st` receives its attributes.
Status OpenForReading(const Path& path, UniqueFd& fd, struct stat& st) {
  // O_NONBLOCK: a pipe at the path must not hang the program.
  fd.Reset(open(ToNativePath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd.IsOpen())
    return LastError();
  if (fstat(fd.Get(), &st) != 0)
    return LastError();
  if (S_ISDIR(st.st_mode))
    return Status(ErrorKind::kIsFolder, EISDIR);
  if (!S_ISREG(st.st_mode))
    return Status(ErrorKind::kNotRegularFile, 0);
  // A writer (another instance saving) holds an exclusive lock.
  if (flock(fd.Get(), LOCK_SH | LOCK_NB) != 0)
    return LastError();
  return Status::Ok();
}

}  // namespace

struct FileReader::Handle {
  UniqueFd fd;
};

FileReader::FileReader() = default;
FileReader::~FileReader() = default;

Status FileReader::OpenAsItIs(const Path& path) {
  auto handle = std::make_unique<Handle>();
  struct stat st;
  if (Status opened = OpenForReading(path, handle->fd, st); !opened)
    return opened;
  handle_ = std::move(handle);
  size_ = static_cast<std::uint64_t>(st.st_size);
  return Status::Ok();
}

Status FileReader::Read(std::span<std::byte> into, std::size_t& got) {
  got = 0;
  if (!handle_)
    return Status(ErrorKind::kIo, EBADF);
  while (got < into.size()) {
    const ssize_t n = ReadSome(handle_->fd.Get(), into.data() + got, into.size() - got);
    if (n < 0)
      return LastError();
    if (n == 0)
      break;
    got += static_cast<std::size_t>(n);
  }
  return Status::Ok();
}

bool FileExists(const Path& path) {
  const std::string native = ToNativePath(path);
  struct stat st;
  if (stat(native.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode))
      return false;
    struct stat link;
    if (lstat(native.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      // A link counts as a file only when the file it leads to can be read.
      UniqueFd fd(open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
      return fd.IsOpen();
    }
    return true;
  }
  if (errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG || errno == ELOOP) {
    return false;
  }
  // The attributes cannot be read (a folder on the way may not be searched):
  // the folder's listing tells whether a file of that name is there.
  DIR* dir = opendir(FolderOf(native).c_str());
  if (!dir)
    return false;
  const std::string name = NameOf(native);
  bool found = false;
  while (const dirent* entry = readdir(dir)) {
    if (name == entry->d_name) {
      found = entry->d_type != DT_DIR;
      break;
    }
  }
  closedir(dir);
  return found;
}

Status FileSize(const Path& path, std::uint64_t& size) {
  struct stat st;
  if (stat(ToNativePath(path).c_str(), &st) != 0)
    return errno == ENOTDIR ? Status(ErrorKind::kNotFound, errno) : LastError();
  if (S_ISDIR(st.st_mode))
    return Status(ErrorKind::kIsFolder, EISDIR);
  if (!S_ISREG(st.st_mode))
    return Status(ErrorKind::kNotRegularFile, 0);
  size = static_cast<std::uint64_t>(st.st_size);
  return Status::Ok();
}

bool PathIsTaken(const Path& path) {
  struct stat st;
  return lstat(ToNativePath(path).c_str(), &st) == 0 || errno != ENOENT;
}

Status RemoveFile(const Path& path) {
  if (unlink(ToNativePath(path).c_str()) != 0)
    return LastError();
  return Status::Ok();
}

Status RenameWithoutReplacing(const Path& from, const Path& to) {
  const std::string source = ToNativePath(from);
  const std::string destination = ToNativePath(to);
  if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0) {
    return Status::Ok();
  }
  if (errno != EINVAL && errno != ENOSYS)
    return LastError();
  // A file system without RENAME_NOREPLACE: a hard link cannot replace either.
  if (link(source.c_str(), destination.c_str()) != 0)
    return LastError();
  unlink(source.c_str());
  return Status::Ok();
}

}  // namespace dide::sys

// Held files on POSIX: an exclusive flock on the open file, which every
// process of this program asks for before it reads a journal and which the
// system drops when the process ends. A new file is made without a name
// (O_TMPFILE) and held and filled before it gets one, so that nobody ever
// sees it empty or unheld.

#include "sys/HeldFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <new>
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

// The name a replacement takes before it is renamed over the file.
std::string ReplacementName(const std::string& path) {
  return path + ".new";
}

class FdSink final : public ByteSink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  Status Append(std::span<const std::byte> bytes) override { return WriteAll(fd_, bytes); }

 private:
  int fd_;
};

// A new file for `path`, held and filled with what `make` makes, and flushed
// when `flush`.
// `unnamed` tells whether it has no name yet (O_TMPFILE); where the file
// system cannot make such files it lies at ReplacementName(path).
Status MakeFilled(const std::string& path, const ContentMaker& make, bool flush, UniqueFd& fd,
                  bool& unnamed) {
  const int flags = O_RDWR | O_APPEND | O_CLOEXEC | O_NOCTTY;
  fd.Reset(open(FolderOf(path).c_str(), flags | O_TMPFILE, 0666));
  unnamed = fd.IsOpen();
  if (!unnamed) {
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
      return LastError();
    const std::string temporary = ReplacementName(path);
    unlink(temporary.c_str());  // left by a killed replacement of this same file
    fd.Reset(open(temporary.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW, 0666));
    if (!fd.IsOpen())
      return LastError();
  }
  if (flock(fd.Get(), LOCK_EX | LOCK_NB) != 0)
    return LastError();
  FdSink sink(fd.Get());
  try {
    if (Status made = make(sink); !made)
      return made;
  } catch (const std::bad_alloc&) {
    return Status(ErrorKind::kOutOfMemory, ENOMEM);
  }
  if (flush && fdatasync(fd.Get()) != 0)
    return LastError();
  // Unflushed, the disk is at least set going, so that the flush to come has
  // less to wait for.
  if (!flush)
    (void)sync_file_range(fd.Get(), 0, 0, SYNC_FILE_RANGE_WRITE);
  return Status::Ok();
}

// Gives the unnamed file its name; fails when something lies there.
Status Name(int fd, const std::string& path) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0)
    return LastError();
  return Status::Ok();
}

void FlushFolderOf(const std::string& path) {
  UniqueFd folder(open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.IsOpen())
    fsync(folder.Get());
}

}  // namespace

struct HeldFile::Impl {
  UniqueFd fd;
};

HeldFile::HeldFile() : impl_(std::make_unique<Impl>()) {}
HeldFile::~HeldFile() = default;
HeldFile::HeldFile(HeldFile&& other) noexcept = default;
HeldFile& HeldFile::operator=(HeldFile&& other) noexcept = default;

bool HeldFile::IsOpen() const {
  return impl_ && impl_->fd.IsOpen();
}

Status HeldFile::OpenExisting(const Path& path) {
  const std::string native = ToNativePath(path);
  UniqueFd fd(
      open(native.c_str(), O_RDWR | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
  if (!fd.IsOpen())
    return LastError();
  struct stat held;
  if (fstat(fd.Get(), &held) != 0)
    return LastError();
  if (!S_ISREG(held.st_mode))
    return Status(ErrorKind::kNotRegularFile, 0);
  if (flock(fd.Get(), LOCK_EX | LOCK_NB) != 0)
    return LastError();
  // Its holder may have removed or replaced it between the open and the lock.
  struct stat now;
  if (fstat(fd.Get(), &held) != 0 || held.st_nlink == 0 || lstat(native.c_str(), &now) != 0 ||
      now.st_dev != held.st_dev || now.st_ino != held.st_ino) {
    return Status(ErrorKind::kNotFound, ENOENT);
  }
  impl_->fd = std::move(fd);
  return Status::Ok();
}

Status HeldFile::CreateNew(const Path& path, const ContentMaker& make) {
  const std::string native = ToNativePath(path);
  UniqueFd fd;
  bool unnamed = false;
  if (Status made = MakeFilled(native, make, false, fd, unnamed); !made)
    return made;
  Status named = Status::Ok();
  if (unnamed) {
    named = Name(fd.Get(), native);
  } else {
    const std::string temporary = ReplacementName(native);
    if (link(temporary.c_str(), native.c_str()) != 0)
      named = LastError();
    unlink(temporary.c_str());
  }
  if (!named)
    return named.Code() == EEXIST ? Status(ErrorKind::kSharingViolation, EEXIST) : named;
  FlushFolderOf(native);
  impl_->fd = std::move(fd);
  return Status::Ok();
}

Status HeldFile::ReadAll(ByteBuffer& bytes) {
  struct stat st;
  if (fstat(impl_->fd.Get(), &st) != 0)
    return LastError();
  return ReadBytes(impl_->fd.Get(), static_cast<std::uint64_t>(st.st_size), bytes);
}

Status HeldFile::Append(std::span<const std::byte> bytes) {
  return WriteAll(impl_->fd.Get(), bytes);
}

Status HeldFile::Truncate(std::uint64_t size) {
  if (ftruncate(impl_->fd.Get(), static_cast<off_t>(size)) != 0)
    return LastError();
  return Status::Ok();
}

Status HeldFile::Flush() {
  if (fdatasync(impl_->fd.Get()) != 0)
    return LastError();
  return Status::Ok();
}

Status HeldFile::Replace(const Path& path, const ContentMaker& make) {
  const std::string native = ToNativePath(path);
  const std::string temporary = ReplacementName(native);
  UniqueFd fd;
  bool unnamed = false;
  if (Status made = MakeFilled(native, make, true, fd, unnamed); !made)
    return made;
  if (unnamed) {
    unlink(temporary.c_str());  // left by a killed replacement
    if (Status named = Name(fd.Get(), temporary); !named)
      return named;
  }
  if (rename(temporary.c_str(), native.c_str()) != 0) {
    const Status failed = LastError();
    unlink(temporary.c_str());
    return failed;
  }
  FlushFolderOf(native);
  impl_->fd = std::move(fd);
  return Status::Ok();
}

Status HeldFile::RemoveAndClose(const Path& path) {
  const std::string native = ToNativePath(path);
  Status status = Status::Ok();
  if (unlink(native.c_str()) != 0)
    status = LastError();
  unlink(ReplacementName(native).c_str());
  impl_->fd.Reset();
  return status;
}

void HeldFile::Close() {
  impl_->fd.Reset();
}

Status NamesInFolder(const Path& folder, std::vector<Path>& names) {
  const std::string native = folder.empty() ? std::string(".") : ToNativePath(folder);
  DIR* dir = opendir(native.c_str());
  if (!dir)
    return LastError();
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..")
      names.push_back(FromNativePath(name));
  }
  closedir(dir);
  return Status::Ok();
}

}  // namespace dide::sys

// Loads and saves on POSIX. Other programs are kept out with advisory locks
// (flock), which every instance of this program honours: a load holds a
// shared lock, a save an exclusive one. A save never writes into the file it
// replaces: it writes a temporary file beside it, flushes it to the disk and
// renames it over the target, so the target always holds either its old bytes
// or the new ones.

#include "sys/Files.h"

#include "sys/MemoryAdvice.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "sys/Fingerprint.h"
#include "sys/posix/Errno.h"
#include "sys/posix/NativePath.h"
#include "sys/posix/UniqueFd.h"

namespace dide::sys {
namespace {

constexpr int kMaxLinkHops = 40;

Status LastError() {
  return FromErrno(errno);
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos)
    return ".";
  if (slash == 0)
    return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows a chain of symbolic links to the path it ends at, which need not
// exist (a dangling link is replaced at its destination). A path that is no
// link is returned as it is.
std::string FollowLinks(std::string path) {
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
      return path;
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t length = readlink(path.c_str(), target.data(), target.size());
    if (length < 0)
      return path;
    target.resize(static_cast<std::size_t>(length));
    path = (!target.empty() && target[0] == '/') ? target : FolderOf(path) + "/" + target;
  }
  return path;
}

Status WriteAll(int fd, std::span<const std::byte> bytes) {
  const std::byte* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, p, left);
    if (written < 0) {
      if (errno == EINTR)
        continue;
      return LastError();
    }
    p += written;
    left -= static_cast<std::size_t>(written);
  }
  return Status::Ok();
}

// The target as it is before a save: its mode if it exists, and a descriptor
// that holds its exclusive lock until the save is over.
struct ExistingTarget {
  bool exists = false;
  struct stat st {};
  UniqueFd lock;
};

// Checks that the target may be replaced and locks it against other
// instances. Touches nothing.
Status CheckTarget(const std::string& target, ExistingTarget& existing) {
  if (lstat(target.c_str(), &existing.st) != 0) {
    if (errno == ENOENT)
      return Status::Ok();  // a new file; its folder is checked later
    return LastError();
  }
  existing.exists = true;
  if (S_ISDIR(existing.st.st_mode))
    return Status(ErrorKind::kIsFolder, EISDIR);
  if (!S_ISREG(existing.st.st_mode))
    return Status(ErrorKind::kNotRegularFile, 0);
  // No write permission for anybody is a read-only file, also for root, who
  // could otherwise write it.
  if ((existing.st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    return Status(ErrorKind::kReadOnly, EACCES);
  }
  // Opening for writing (without cutting) asks the system whether this user
  // may write the file at all.
  existing.lock.Reset(open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!existing.lock.IsOpen())
    return LastError();
  if (flock(existing.lock.Get(), LOCK_EX | LOCK_NB) != 0)
    return LastError();
  return Status::Ok();
}

// The temporary file as the content's maker sees it: each piece is written
// at once, so that only the piece in hand is ever held in memory.
class TemporaryFileSink final : public ContentSink {
 public:
  explicit TemporaryFileSink(int fd) : fd_(fd) {}

  Status Append(std::span<const std::byte> bytes) override {
    if (Status s = WriteAll(fd_, bytes); !s)
      return s;
    written_ += bytes.size();
    if (written_ - started_ >= kWriteBackStep) {
      // The disk starts on what is written while the rest is still being
      // made, so the flush at the end has less to wait for (with 64 MiB it
      // waited a third less). Only a start: the flush reports any failure.
      (void)sync_file_range(fd_, static_cast<off_t>(started_),
                            static_cast<off_t>(written_ - started_), SYNC_FILE_RANGE_WRITE);
      started_ = written_;
    }
    return Status::Ok();
  }

  Status Restart() override {
    if (lseek(fd_, 0, SEEK_SET) != 0 || ftruncate(fd_, 0) != 0)
      return LastError();
    written_ = 0;
    started_ = 0;
    return Status::Ok();
  }

 private:
  static constexpr std::uint64_t kWriteBackStep = std::uint64_t{8} << 20;

  int fd_;
  std::uint64_t written_ = 0;
  std::uint64_t started_ = 0;  // the bytes whose writing to the disk has been started
};

// Makes the new content into the temporary file and flushes it.
Status FillTemporary(int fd, const ExistingTarget& existing, const ContentMaker& make) {
  if (ftruncate(fd, 0) != 0)
    return LastError();
  TemporaryFileSink sink(fd);
  try {
    if (Status s = make(sink); !s)
      return s;
  } catch (const std::bad_alloc&) {
    return Status(ErrorKind::kOutOfMemory, ENOMEM);
  }
  if (existing.exists) {
    if (fchmod(fd, existing.st.st_mode & 07777) != 0)
      return LastError();
    // Run by root, keep the file's owner; for anyone else this is a no-op or
    // refused, and the file simply belongs to its writer, as a new file would.
    if (geteuid() == 0)
      (void)!fchown(fd, existing.st.st_uid, existing.st.st_gid);
  }
  if (fsync(fd) != 0)
    return LastError();
  return Status::Ok();
}

// Removes the temporary file on every way out of a save that did not put it
// in the target's place, exceptions included.
class RemoveUnlessPlaced {
 public:
  explicit RemoveUnlessPlaced(const std::string& temporary) : temporary_(temporary) {}
  RemoveUnlessPlaced(const RemoveUnlessPlaced&) = delete;
  RemoveUnlessPlaced& operator=(const RemoveUnlessPlaced&) = delete;
  ~RemoveUnlessPlaced() {
    if (!placed_)
      unlink(temporary_.c_str());
  }
  void Placed() { placed_ = true; }

 private:
  const std::string& temporary_;
  bool placed_ = false;
};

// read(), continued when a signal interrupts it before anything is read.
ssize_t ReadSome(int fd, void* into, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd, into, size);
    if (n >= 0 || errno != EINTR)
      return n;
  }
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

Status ReadWholeFile(const Path& path, ByteBuffer& bytes) {
  UniqueFd fd;
  struct stat st;
  if (Status opened = OpenForReading(path, fd, st); !opened)
    return opened;

  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size > SIZE_MAX / 2)
    return Status(ErrorKind::kOutOfMemory, ENOMEM);
  ByteBuffer buffer;
  try {
    buffer = ByteBuffer(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    return Status(ErrorKind::kOutOfMemory, ENOMEM);
  }  // Large pages for a large file, asked for before the read first writes it.
  AdviseLargePages(buffer.Data(), buffer.Size());

  // One request for the whole length; the loop only continues what the
  // system splits (reads above 2 GiB, signals).
  std::size_t got = 0;
  while (got < buffer.Size()) {
    const ssize_t n = ReadSome(fd.Get(), buffer.Data() + got, buffer.Size() - got);
    if (n < 0)
      return LastError();
    if (n == 0)
      break;
    got += static_cast<std::size_t>(n);
  }
  // A file that shrank under us is not loaded as if it were whole.
  if (got != buffer.Size())
    return Status(ErrorKind::kShortRead, 0);
  bytes = std::move(buffer);
  return Status::Ok();
}

Status SaveFileSafely(const Path& path, const ContentMaker& make) {
  const std::string target = FollowLinks(ToNativePath(path));

  ExistingTarget existing;
  if (Status s = CheckTarget(target, existing); !s)
    return s;

  // A fixed name beside the target, locked while in use: a save that was
  // killed leaves it behind, and the next save takes it over and removes it.
  const std::string temporary = FolderOf(target) + "/." + NameOf(target) + ".dide-save";
  UniqueFd fd(open(temporary.c_str(),
                   O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK, 0666));
  if (!fd.IsOpen())
    return LastError();
  struct stat st;
  if (fstat(fd.Get(), &st) != 0)
    return LastError();
  if (!S_ISREG(st.st_mode))
    return Status(ErrorKind::kNotRegularFile, 0);
  if (flock(fd.Get(), LOCK_EX | LOCK_NB) != 0)
    return LastError();  // another save runs

  // Removed, if it comes to that, while it is still open and locked.
  RemoveUnlessPlaced remove(temporary);
  Status status = FillTemporary(fd.Get(), existing, make);
  if (status && rename(temporary.c_str(), target.c_str()) != 0)
    status = LastError();
  if (!status)
    return status;
  remove.Placed();
  // The rename is durable only once the folder's entry is on the disk.
  UniqueFd folder(open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.IsOpen())
    fsync(folder.Get());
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

Status FingerprintFile(const Path& path, std::uint64_t& fingerprint, std::uint64_t& size) {
  UniqueFd fd;
  struct stat st;
  if (Status opened = OpenForReading(path, fd, st); !opened)
    return opened;

  constexpr std::size_t kPiece = std::size_t{1} << 20;
  const auto piece = std::make_unique_for_overwrite<std::byte[]>(kPiece);
  Fingerprinter fingerprinter;
  for (;;) {
    const ssize_t n = ReadSome(fd.Get(), piece.get(), kPiece);
    if (n < 0)
      return LastError();
    if (n == 0)
      break;
    fingerprinter.Add({piece.get(), static_cast<std::size_t>(n)});
  }
  fingerprint = fingerprinter.Digest();
  size = fingerprinter.BytesAdded();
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

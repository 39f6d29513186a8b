// The crash-safe save's steps on POSIX. Other instances are kept out with
// advisory locks (flock), which every instance honours: the target is locked
// while a save replaces it, a temporary file while its save writes it.

#include "sys/SaveSteps.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "sys/posix/Errno.h"
#include "sys/posix/FolderOf.h"
#include "sys/posix/NativePath.h"
#include "sys/posix/UniqueFd.h"

namespace dide::sys::save {
namespace {

constexpr int kMaxLinkHops = 40;

Status LastError() {
  return FromErrno(errno);
}

int Fd(const OpenFile& file) {
  return static_cast<int>(file.Native());
}

// The mode a new file gets: 0666 less the process's file mode mask.
mode_t NewFileMode() {
  mode_t mask = 022;
  bool known = false;
  if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
      unsigned value = 0;
      if (std::sscanf(line, "Umask: %o", &value) == 1) {
        mask = static_cast<mode_t>(value);
        known = true;
        break;
      }
    }
    std::fclose(status);
  }
  if (!known) {
    mask = umask(022);
    umask(mask);
  }
  return 0666 & ~mask;
}

}  // namespace

bool OpenFile::Close() {
  if (!IsOpen())
    return true;
  const int fd = static_cast<int>(Release());
  return ::close(fd) == 0;
}

Status FinalPath(const Path& path, Path& target) {
  // A dangling link is replaced at its destination.
  std::string native = ToNativePath(path);
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat st;
    if (lstat(native.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
      break;
    std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t length = readlink(native.c_str(), link.data(), link.size());
    if (length < 0)
      break;
    link.resize(static_cast<std::size_t>(length));
    native = (!link.empty() && link[0] == '/') ? link : FolderOf(native) + "/" + link;
  }
  target = FromNativePath(native);
  return Status::Ok();
}

Status HoldTarget(const Path& target, OpenFile& held) {
  const std::string native = ToNativePath(target);
  struct stat st;
  if (lstat(native.c_str(), &st) != 0) {
    if (errno == ENOENT)
      return Status::Ok();  // a new file; its folder is checked when it is made
    return LastError();
  }
  if (S_ISDIR(st.st_mode))
    return Status(ErrorKind::kIsFolder, EISDIR);
  if (!S_ISREG(st.st_mode))
    return Status(ErrorKind::kNotRegularFile, 0);
  // No write permission for anybody is a read-only file, also for root, who
  // could otherwise write it.
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
    return Status(ErrorKind::kReadOnly, EACCES);
  // Opening for writing (without cutting) asks the system whether this user
  // may write the file at all.
  OpenFile file(open(native.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!file.IsOpen())
    return LastError();
  if (flock(Fd(file), LOCK_EX | LOCK_NB) != 0)
    return LastError();
  held = std::move(file);
  return Status::Ok();
}

Status CreateNewFile(const Path& path, OpenFile& file, bool& taken) {
  const std::string native = ToNativePath(path);
  OpenFile created(
      open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0600));
  if (!created.IsOpen()) {
    taken = errno == EEXIST;
    return LastError();
  }
  // Locked from the start: a save's clean-up leaves a locked file alone. One
  // that removed it before the lock was taken makes this name count as taken.
  struct stat mine, named;
  if (flock(Fd(created), LOCK_EX | LOCK_NB) != 0 || fstat(Fd(created), &mine) != 0 ||
      lstat(native.c_str(), &named) != 0 || mine.st_ino != named.st_ino ||
      mine.st_dev != named.st_dev) {
    taken = true;
    return Status(ErrorKind::kIo, EEXIST);
  }
  file = std::move(created);
  return Status::Ok();
}

Status WriteAll(const OpenFile& file, std::span<const std::byte> bytes) {
  const std::byte* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t written = ::write(Fd(file), p, left);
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

void StartWriteBack(const OpenFile& file, std::uint64_t from, std::uint64_t size) {
  (void)sync_file_range(Fd(file), static_cast<off_t>(from), static_cast<off_t>(size),
                        SYNC_FILE_RANGE_WRITE);
}

Status Truncate(const OpenFile& file) {
  if (lseek(Fd(file), 0, SEEK_SET) != 0 || ftruncate(Fd(file), 0) != 0)
    return LastError();
  return Status::Ok();
}

Status Flush(const OpenFile& file) {
  if (fsync(Fd(file)) != 0)
    return LastError();
  return Status::Ok();
}

Status KeepMetadata(const OpenFile& held, const OpenFile& file) {
  if (!held.IsOpen()) {
    if (fchmod(Fd(file), NewFileMode()) != 0)
      return LastError();
    return Status::Ok();
  }
  struct stat st;
  if (fstat(Fd(held), &st) != 0)
    return LastError();
  // Run by root, keep the file's owner; for anyone else this is a no-op or
  // refused, and the file simply belongs to its writer, as a new file would.
  if (geteuid() == 0)
    (void)!fchown(Fd(file), st.st_uid, st.st_gid);
  if (fchmod(Fd(file), st.st_mode & 07777) != 0)
    return LastError();
  return Status::Ok();
}

Status Replace(OpenFile& file, const Path& temporary, OpenFile& held, const Path& target) {
  // Both locks are held until the new file is in place.
  if (rename(ToNativePath(temporary).c_str(), ToNativePath(target).c_str()) != 0)
    return LastError();
  file.Close();
  held.Close();
  return Status::Ok();
}

void FlushFolder(const Path& folder) {
  const std::string native = folder.empty() ? std::string(".") : ToNativePath(folder);
  UniqueFd fd(open(native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.IsOpen())
    fsync(fd.Get());
}

void Discard(OpenFile& file, const Path& path) {
  // Removed while it is still open and locked.
  unlink(ToNativePath(path).c_str());
  file.Close();
}

std::vector<Path> NamesStartingWith(const Path& folder, const Path& prefix) {
  std::vector<Path> names;
  DIR* dir = opendir(folder.empty() ? "." : ToNativePath(folder).c_str());
  if (!dir)
    return names;
  const std::string native_prefix = ToNativePath(prefix);
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.starts_with(native_prefix))
      names.push_back(FromNativePath(name));
  }
  closedir(dir);
  return names;
}

void RemoveIfLeftover(const Path& path) {
  const std::string native = ToNativePath(path);
  UniqueFd fd(open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK));
  if (!fd.IsOpen())
    return;
  struct stat st;
  if (fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 ||
      st.st_uid != geteuid()) {
    return;
  }
  // A save that still writes it holds its lock.
  if (flock(fd.Get(), LOCK_EX | LOCK_NB) != 0)
    return;
  // Removed only while the name still leads to the file examined.
  struct stat now;
  if (lstat(native.c_str(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino)
    unlink(native.c_str());
}

}  // namespace dide::sys::save

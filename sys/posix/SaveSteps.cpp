// The crash-safe save's steps on POSIX. Other instances are kept out with
// advisory locks (flock), which every instance honours: the target is locked
// while a save replaces it, a save's own file while the save runs.

#include "sys/SaveSteps.h"

#include "sys/Files.h"

#include <acl/libacl.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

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

bool Unsupported(int error) {
  return error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS;
}

// An access control list, freed once.
class Acl {
 public:
  explicit Acl(acl_t acl) : acl_(acl) {}
  Acl(const Acl&) = delete;
  Acl& operator=(const Acl&) = delete;
  ~Acl() {
    if (acl_)
      acl_free(acl_);
  }
  acl_t Get() const { return acl_; }

 private:
  acl_t acl_;
};

// The process's file mode mask.
mode_t CreationMask() {
  if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned value = 0;
    bool known = false;
    while (!known && std::fgets(line, sizeof line, status))
      known = std::sscanf(line, "Umask: %o", &value) == 1;
    std::fclose(status);
    if (known)
      return static_cast<mode_t>(value);
  }
  const mode_t mask = umask(022);
  umask(mask);
  return mask;
}

// Gives `fd` what a file created at `target` with mode 0666 would have had:
// the folder's default access control list where it has one, else 0666 less
// the file mode mask.
Status ActAsCreated(int fd, const std::string& target) {
  Acl inherited(acl_get_file(FolderOf(target).c_str(), ACL_TYPE_DEFAULT));
  if (inherited.Get() && acl_entries(inherited.Get()) > 0) {
    // As the system does at creation: the owner's, the mask's (the owning
    // group's where there is no mask) and the others' entries take no more
    // than the mode gives (rw-, no x).
    bool has_mask = false;
    acl_entry_t entry;
    for (int which = ACL_FIRST_ENTRY; acl_get_entry(inherited.Get(), which, &entry) == 1;
         which = ACL_NEXT_ENTRY) {
      acl_tag_t tag;
      if (acl_get_tag_type(entry, &tag) == 0 && tag == ACL_MASK)
        has_mask = true;
    }
    for (int which = ACL_FIRST_ENTRY; acl_get_entry(inherited.Get(), which, &entry) == 1;
         which = ACL_NEXT_ENTRY) {
      acl_tag_t tag;
      acl_permset_t permissions;
      if (acl_get_tag_type(entry, &tag) != 0 || acl_get_permset(entry, &permissions) != 0)
        return LastError();
      if (tag == ACL_USER_OBJ || tag == ACL_OTHER || tag == ACL_MASK ||
          (tag == ACL_GROUP_OBJ && !has_mask)) {
        acl_delete_perm(permissions, ACL_EXECUTE);
      }
    }
    if (acl_set_fd(fd, inherited.Get()) != 0)
      return LastError();
    return Status::Ok();
  }
  if (fchmod(fd, 0666 & ~CreationMask()) != 0)
    return LastError();
  return Status::Ok();
}

// Copies the extended attributes of `from` to `to`: those of the user's
// namespace always, any other only where the system permits it. The access
// control lists are copied on their own.
Status CopyExtendedAttributes(int from, int to) {
  ssize_t size = flistxattr(from, nullptr, 0);
  if (size < 0)
    return Unsupported(errno) ? Status::Ok() : LastError();
  std::vector<char> names(static_cast<std::size_t>(size) + 1);
  size = flistxattr(from, names.data(), names.size());
  if (size < 0)
    return LastError();
  std::vector<char> value;
  for (std::size_t at = 0; at < static_cast<std::size_t>(size);) {
    const std::string name(names.data() + at);
    at += name.size() + 1;
    if (name.starts_with("system.posix_acl_"))
      continue;
    const bool must_keep = name.starts_with("user.");
    ssize_t length = fgetxattr(from, name.c_str(), nullptr, 0);
    if (length >= 0) {
      value.resize(static_cast<std::size_t>(length) + 1);
      length = fgetxattr(from, name.c_str(), value.data(), value.size());
    }
    if (length < 0 ||
        fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(length), 0) != 0) {
      if (must_keep && !Unsupported(errno))
        return LastError();
    }
  }
  return Status::Ok();
}

// The open file's own name in /proc, which leads to it whatever its names.
std::string ByDescriptor(const OpenFile& file) {
  return "/proc/self/fd/" + std::to_string(Fd(file));
}

// Whether `native` names the open file itself (no link followed).
bool SameFile(const OpenFile& file, const std::string& native) {
  struct stat mine, named;
  return fstat(Fd(file), &mine) == 0 && lstat(native.c_str(), &named) == 0 &&
         mine.st_dev == named.st_dev && mine.st_ino == named.st_ino;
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

Status HoldTarget(const Path& target, OpenFile& held, std::uint32_t& links) {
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
  // may write the file at all. No link is followed: the path is the end of
  // one.
  OpenFile file(open(native.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
  if (!file.IsOpen())
    return LastError();
  if (flock(Fd(file), LOCK_EX | LOCK_NB) != 0)
    return LastError();
  if (fstat(Fd(file), &st) != 0)
    return LastError();
  if (!S_ISREG(st.st_mode))
    return Status(ErrorKind::kNotRegularFile, 0);
  links = static_cast<std::uint32_t>(st.st_nlink);
  held = std::move(file);
  return Status::Ok();
}

Status CreateNewFile(const Path& path, OpenFile& file, bool& taken) {
  const std::string native = ToNativePath(path);
  OpenFile created(
      open(native.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0600));
  if (!created.IsOpen()) {
    taken = errno == EEXIST;
    return LastError();
  }
  // The mode mask may have taken bits, never given any: 0600 or less.
  // Locked from the start: a save's clean-up leaves a locked file alone. One
  // that removed it before the lock was taken makes this name count as taken.
  if (flock(Fd(created), LOCK_EX | LOCK_NB) != 0 || !SameFile(created, native)) {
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

Status WriteAt(const OpenFile& file, std::uint64_t offset, std::span<const std::byte> bytes) {
  while (!bytes.empty()) {
    const ssize_t written =
        pwrite(Fd(file), bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (written < 0) {
      if (errno == EINTR)
        continue;
      return LastError();
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
    offset += static_cast<std::uint64_t>(written);
  }
  return Status::Ok();
}

Status ReadAt(const OpenFile& file, std::uint64_t offset, std::span<std::byte> into,
              std::size_t& got) {
  for (;;) {
    const ssize_t n = pread(Fd(file), into.data(), into.size(), static_cast<off_t>(offset));
    if (n >= 0) {
      got = static_cast<std::size_t>(n);
      return Status::Ok();
    }
    if (errno != EINTR)
      return LastError();
  }
}

Status Length(const OpenFile& file, std::uint64_t& length) {
  struct stat st;
  if (fstat(Fd(file), &st) != 0)
    return LastError();
  length = static_cast<std::uint64_t>(st.st_size);
  return Status::Ok();
}

Status SetLength(const OpenFile& file, std::uint64_t length) {
  if (ftruncate(Fd(file), static_cast<off_t>(length)) != 0)
    return LastError();
  return Status::Ok();
}

Status Reserve(const OpenFile& file, std::uint64_t length) {
  if (length == 0 || fallocate(Fd(file), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(length)) == 0 ||
      Unsupported(errno)) {
    return Status::Ok();
  }
  return LastError();
}

void StartWriteBack(const OpenFile& file, std::uint64_t from, std::uint64_t size) {
  (void)sync_file_range(Fd(file), static_cast<off_t>(from), static_cast<off_t>(size),
                        SYNC_FILE_RANGE_WRITE);
}

Status Flush(const OpenFile& file) {
  if (fsync(Fd(file)) != 0)
    return LastError();
  return Status::Ok();
}

Status KeepMetadata(const OpenFile& held, const OpenFile& file, const Path& target) {
  const int fd = Fd(file);
  if (!held.IsOpen())
    return ActAsCreated(fd, ToNativePath(target));
  struct stat st;
  if (fstat(Fd(held), &st) != 0)
    return LastError();
  // The owner as it was where the system allows it (root), else at least the
  // group where the user belongs to it; otherwise the file belongs to its
  // writer, as a new file would. A change of owner drops set-ID bits, so the
  // mode comes after it.
  if (fchown(fd, st.st_uid, st.st_gid) != 0)
    (void)!fchown(fd, static_cast<uid_t>(-1), st.st_gid);
  if (fchmod(fd, st.st_mode & 07777) != 0)
    return LastError();
  if (Status s = CopyExtendedAttributes(Fd(held), fd); !s)
    return s;
  // Only a list beyond what the mode says needs copying; set after the mode,
  // it leaves the mode's group bits as its mask, as they were.
  Acl acl(acl_get_fd(Fd(held)));
  if (!acl.Get())
    return Unsupported(errno) ? Status::Ok() : LastError();
  if (acl_equiv_mode(acl.Get(), nullptr) != 0 && acl_set_fd(fd, acl.Get()) != 0)
    return LastError();
  return Status::Ok();
}

Status Replace(OpenFile& file, const Path& temporary, OpenFile& held, const Path& target) {
  // Both locks are held until the new file is in place.
  if (rename(ToNativePath(temporary).c_str(), ToNativePath(target).c_str()) != 0) {
    const Status status = LastError();
    Discard(file, temporary);
    return status;
  }
  file.Close();
  held.Close();
  return Status::Ok();
}

Status LinkTo(const OpenFile& held, const Path& target, const Path& name) {
  const std::string native_name = ToNativePath(name);
  // Through the descriptor, so that the file held is the one linked.
  if (linkat(AT_FDCWD, ByDescriptor(held).c_str(), AT_FDCWD, native_name.c_str(),
             AT_SYMLINK_FOLLOW) == 0) {
    return Status::Ok();
  }
  if (errno != ENOENT)
    return LastError();
  // No /proc: by the name, which must still lead to the held file.
  if (link(ToNativePath(target).c_str(), native_name.c_str()) != 0)
    return LastError();
  if (!SameFile(held, native_name)) {
    unlink(native_name.c_str());
    return Status(ErrorKind::kIo, 0);
  }
  return Status::Ok();
}

Status OpenToRead(const OpenFile& held, const Path& target, OpenFile& reader) {
  constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  OpenFile opened(open(ByDescriptor(held).c_str(), kFlags));
  if (!opened.IsOpen()) {
    if (errno != ENOENT)
      return LastError();
    const std::string native = ToNativePath(target);
    opened = OpenFile(open(native.c_str(), kFlags | O_NOFOLLOW));
    if (!opened.IsOpen())
      return LastError();
    if (!SameFile(held, native))
      return Status(ErrorKind::kIo, 0);
  }
  reader = std::move(opened);
  return Status::Ok();
}

Status Rename(const OpenFile&, const Path& from, const Path& to) {
  return RenameWithoutReplacing(from, to);
}

void FlushFolder(const Path& folder) {
  const std::string native = folder.empty() ? std::string(".") : ToNativePath(folder);
  UniqueFd fd(open(native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.IsOpen())
    fsync(fd.Get());
}

void Discard(OpenFile& file, const Path& path) {
  // Removed while it is still open and locked, and only where the name still
  // leads to it.
  const std::string native = ToNativePath(path);
  if (SameFile(file, native))
    unlink(native.c_str());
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

bool OpenLeftover(const Path& path, OpenFile& file) {
  OpenFile found(
      open(ToNativePath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK));
  if (!found.IsOpen())
    return false;
  struct stat st;
  if (fstat(Fd(found), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 ||
      st.st_uid != geteuid()) {
    return false;
  }
  // A save that still runs holds its lock.
  if (flock(Fd(found), LOCK_EX | LOCK_NB) != 0)
    return false;
  file = std::move(found);
  return true;
}

}  // namespace dide::sys::save

// The POSIX file services on real files: what a load and a save refuse, that a
// refused or interrupted save leaves the target byte for byte as it was, and
// the existence test. Cases about permissions run in a child process as the
// unprivileged user "nobody" when the suite runs as root, because root may
// read and write almost anything.

#include <acl/libacl.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/acl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "sys/Files.h"
#include "sys/SafeSave.h"
#include "sys/posix/NativePath.h"
#include "tests/support/ReadWholeFile.h"
#include "tests/unit/AclText.h"
#include "tests/unit/SaveBytes.h"
#include "tests/unit/TempDir.h"

namespace dide::sys {
namespace {

using test::ReadWholeFile;

using test::AclText;
using test::Bytes;
using test::ListFolder;
using test::ReadBytes;
using test::SaveBytes;
using test::TempDir;
using test::ToPath;
using test::View;
using test::WriteBytes;

namespace fs = std::filesystem;

// The number serves as both user and group id in InChild.
constexpr uid_t kNobody = 65534;

// Runs `body` in a child process and returns its result (0..255). As root the
// child first becomes "nobody".
int InChild(bool unprivileged, const std::function<int()>& body) {
  // The child works on a copy of the parent's memory: `body` can read whatever it captured by
  // reference, but what it changes there is lost. Only the exit status and changes on disk reach
  // the parent.
  const pid_t pid = fork();
  if (pid == 0) {
    if (unprivileged && geteuid() == 0) {
      // The group goes first, because after setuid has given up root the process may no longer
      // change its group. A failure shows up in the parent as the result 250.
      if (setgid(kNobody) != 0 || setuid(kNobody) != 0)
        _exit(250);
    }
    // Leaves without unwinding, so the child's copies of the test's objects, such as its TempDir,
    // are not destroyed a second time.
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal has no exit status and is reported as 255. An exit status carries
  // only eight bits, so a larger result would arrive cut down.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

// A Status cannot cross the process boundary, so the child sends its kind as an exit code and the
// parent compares that with the ErrorKind cast to int.
int KindCode(const Status& status) {
  return static_cast<int>(status.Kind());
}

// Lets "nobody" into the test folder.
void OpenToEveryone(const fs::path& path) {
  chmod(path.c_str(), 0777);
}

// A second process that holds `path` with an flock of `how` until released.
class LockHolder {
 public:
  // Returns only after the child has reported its lock over the `ready` pipe, so a test can rely
  // on the file being held from the next statement on. Throws if the child could not open or lock
  // the file.
  LockHolder(const fs::path& path, int how) {
    int ready[2];
    if (pipe(ready) != 0 || pipe(release_) != 0)
      throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      const int fd = open(path.c_str(), O_RDONLY);
      // Without LOCK_NB flock waits for a conflicting lock, so an earlier holder must be gone
      // before the next one is made.
      const char ok = (fd >= 0 && flock(fd, how) == 0) ? 'y' : 'n';
      (void)!write(ready[1], &ok, 1);
      // Blocks here with the file open and locked until the destructor writes its byte; the lock
      // ends with the process.
      char c;
      (void)!read(release_[0], &c, 1);
      _exit(0);
    }
    // Starts as 'n' so that a read that brings nothing counts as a failed lock.
    char ok = 'n';
    (void)!read(ready[0], &ok, 1);
    close(ready[0]);
    close(ready[1]);
    if (ok != 'y')
      throw std::runtime_error("the lock holder could not lock");
  }
  ~LockHolder() {
    (void)!write(release_[1], "x", 1);
    // Once the child has been waited for, its lock is gone too, so the file is free when the
    // destructor returns.
    waitpid(pid_, nullptr, 0);
    close(release_[0]);
    close(release_[1]);
  }

 private:
  pid_t pid_ = -1;
  // The child reads from [0] and the destructor writes to [1].
  int release_[2] = {-1, -1};
};

// The old and new contents differ in length as well as in bytes, so a partly overwritten file
// equals neither.
const Bytes kOld = {'o', 'l', 'd'};
const Bytes kNew = {'n', 'e', 'w', '!'};
// The UTF-8 byte order mark, handed to SaveFileSafely apart from the text and expected in front of
// it.
const Bytes kMark = {0xEF, 0xBB, 0xBF};

TEST(FileReader, RefusesAPipe) {
  TempDir dir;
  mkfifo((dir / "pipe").c_str(), 0666);
  ByteBuffer bytes;
  EXPECT_EQ(ReadWholeFile(ToPath(dir / "pipe"), bytes).Kind(), ErrorKind::kNotRegularFile);
}

TEST(FileSize, NamesWhatIsNoFile) {
  TempDir dir;
  fs::create_directory(dir / "folder");
  mkfifo((dir / "pipe").c_str(), 0666);
  fs::create_symlink("nowhere", dir / "dangling");
  // A link to itself can never be resolved; it is expected to count as not found, like the
  // dangling one.
  fs::create_symlink("loop", dir / "loop");
  const struct {
    const char* name;
    ErrorKind kind;
  } cases[] = {
      {"missing", ErrorKind::kNotFound},  {"missing/below", ErrorKind::kNotFound},
      {"dangling", ErrorKind::kNotFound}, {"loop", ErrorKind::kNotFound},
      {"folder", ErrorKind::kIsFolder},   {"pipe", ErrorKind::kNotRegularFile},
  };
  for (const auto& c : cases) {
    std::uint64_t size = 99;
    EXPECT_EQ(FileSize(ToPath(dir / c.name), size).Kind(), c.kind) << c.name;
    std::uint64_t fingerprint = 0;
    // For the fingerprint only the failure is checked, not its kind.
    EXPECT_FALSE(FingerprintFile(ToPath(dir / c.name), fingerprint, size).IsOk()) << c.name;
  }
}

TEST(FileReader, IsShutOutByAWriterButNotByAReader) {
  TempDir dir;
  WriteBytes(dir / "f", kOld);
  ByteBuffer bytes;
  {
    LockHolder writer(dir / "f", LOCK_EX);
    EXPECT_EQ(ReadWholeFile(ToPath(dir / "f"), bytes).Kind(), ErrorKind::kSharingViolation);
  }
  LockHolder reader(dir / "f", LOCK_SH);
  EXPECT_TRUE(ReadWholeFile(ToPath(dir / "f"), bytes).IsOk());
}

TEST(FileReader, AFileTheUserMayNotReadIsDenied) {
  TempDir dir;
  OpenToEveryone(dir.Path());
  WriteBytes(dir / "f", kOld);
  chmod((dir / "f").c_str(), 0200);
  const int kind = InChild(true, [&] {
    ByteBuffer bytes;
    return KindCode(ReadWholeFile(ToPath(dir / "f"), bytes));
  });
  EXPECT_EQ(kind, static_cast<int>(ErrorKind::kAccessDenied));
}

TEST(SafeSave, ReplacesTheFileALinkPointsTo) {
  TempDir dir;
  WriteBytes(dir / "real", kOld);
  fs::create_symlink("real", dir / "link");
  ASSERT_TRUE(SaveBytes(ToPath(dir / "link"), {View(kNew)}).IsOk());
  EXPECT_TRUE(fs::is_symlink(dir / "link"));
  EXPECT_EQ(ReadBytes(dir / "real"), kNew);

  fs::create_symlink("created", dir / "dangling");
  ASSERT_TRUE(SaveBytes(ToPath(dir / "dangling"), {View(kNew)}).IsOk());
  EXPECT_TRUE(fs::is_symlink(dir / "dangling"));
  EXPECT_EQ(ReadBytes(dir / "created"), kNew);
}

TEST(SafeSave, RefusesAPipe) {
  TempDir dir;
  mkfifo((dir / "pipe").c_str(), 0666);
  EXPECT_EQ(SaveBytes(ToPath(dir / "pipe"), {View(kNew)}).Kind(), ErrorKind::kNotRegularFile);
  EXPECT_EQ(ListFolder(dir.Path()), std::vector<std::string>{"pipe"});
}

TEST(SafeSave, AnotherProgramHoldingTheFileShutsTheSaveOut) {
  TempDir dir;
  WriteBytes(dir / "f", kOld);
  for (int how : {LOCK_SH, LOCK_EX}) {
    LockHolder holder(dir / "f", how);
    EXPECT_EQ(SaveBytes(ToPath(dir / "f"), {View(kNew)}).Kind(), ErrorKind::kSharingViolation);
    EXPECT_EQ(ReadBytes(dir / "f"), kOld);
  }
  EXPECT_EQ(ListFolder(dir.Path()), std::vector<std::string>{"f"});
}

TEST(SafeSave, AnUnprivilegedUserIsRefusedWhereItMayNotWrite) {
  TempDir dir;
  OpenToEveryone(dir.Path());
  fs::create_directory(dir / "closed");
  WriteBytes(dir / "closed" / "f", kOld);
  chmod((dir / "closed" / "f").c_str(), 0666);  // the file is writable, its folder is not
  chmod((dir / "closed").c_str(), 0755);
  WriteBytes(dir / "theirs", kOld);
  chmod((dir / "theirs").c_str(), 0644);  // root's file, not writable by others
  struct Case {
    fs::path path;
    ErrorKind kind;
  };
  for (const Case& c : {Case{dir / "closed" / "f", ErrorKind::kAccessDenied},
                        Case{dir / "closed" / "new", ErrorKind::kAccessDenied},
                        Case{dir / "theirs", ErrorKind::kAccessDenied}}) {
    const int kind =
        InChild(true, [&] { return KindCode(SaveBytes(ToPath(c.path), {View(kNew)})); });
    EXPECT_EQ(kind, static_cast<int>(c.kind)) << c.path;
  }
  EXPECT_EQ(ReadBytes(dir / "closed" / "f"), kOld);
  EXPECT_EQ(ReadBytes(dir / "theirs"), kOld);
  EXPECT_EQ(ListFolder(dir / "closed"), std::vector<std::string>{"f"});
}

TEST(SafeSave, AWriteCutShortLeavesTheOldFileWhole) {
  TempDir dir;
  WriteBytes(dir / "f", kOld);
  const Bytes big(1 << 20, 'x');
  // The child may write files of at most 4 KiB: the save runs out of room
  // after its first bytes.
  const int kind = InChild(false, [&] {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    return KindCode(SaveBytes(ToPath(dir / "f"), {View(kMark), View(big)}));
  });
  EXPECT_EQ(kind, static_cast<int>(ErrorKind::kNoSpace));
  EXPECT_EQ(ReadBytes(dir / "f"), kOld);
  EXPECT_EQ(ListFolder(dir.Path()), std::vector<std::string>{"f"});
}

// The temporary file of a save: the one name in `folder` other than `known`.
fs::path TemporaryIn(const fs::path& folder, const std::vector<std::string>& known) {
  fs::path found;
  for (const std::string& name : ListFolder(folder)) {
    if (std::find(known.begin(), known.end(), name) == known.end()) {
      EXPECT_TRUE(found.empty()) << "more than one temporary file: " << name;
      found = folder / name;
    }
  }
  return found;
}

mode_t ModeOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

std::string ExtendedAttribute(const fs::path& path, const char* name) {
  char value[64] = {};
  const ssize_t length = getxattr(path.c_str(), name, value, sizeof value);
  return length < 0 ? std::string() : std::string(value, static_cast<std::size_t>(length));
}

struct stat StatOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st;
}

// Readable by no one else from its creation: mid-save (between the last
// Append and Commit) the temporary file has no bits for the group or others;
// after Commit the file has its old mode, or a new file the mode the mask
// gives.
TEST(SafeSave, TheTemporaryFileIsPrivateUntilTheFileTakesItsMode) {
  TempDir dir;
  const mode_t mask = umask(022);
  for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0664}, mode_t{0606}, mode_t{0}}) {
    SCOPED_TRACE(mode);
    const bool exists = mode != 0;
    fs::remove(dir / "f");
    if (exists) {
      WriteBytes(dir / "f", kOld);
      chmod((dir / "f").c_str(), mode);
    }
    SafeSave save(ToPath(dir / "f"));
    ASSERT_TRUE(save.Open().IsOk());
    ASSERT_TRUE(save.Append(View(Bytes(100000, 's'))).IsOk());
    const fs::path temporary = TemporaryIn(dir.Path(), {"f"});
    EXPECT_EQ(ModeOf(temporary) & 077, 0u);
    ASSERT_TRUE(save.Commit().IsOk());
    EXPECT_EQ(ModeOf(dir / "f"), exists ? mode : mode_t{0644});
    EXPECT_EQ(ListFolder(dir.Path()), std::vector<std::string>{"f"});
  }
  umask(mask);
}

// Files planted at the names a save may use, as hard links or symbolic links
// to a private file elsewhere: the old fixed temporary name, names like a
// killed save's temporary file or kept whole text, and a kept text of
// another user. None is written, followed or removed, and saves go on.
TEST(SafeSave, PlantedLinksAtItsNamesNeverReceiveTheText) {
  const Bytes secret = {'s', 'e', 'c', 'r', 'e', 't'};
  const char* const names[] = {".f.dide-save", "f.~0000000000000001.tmp",
                               "f.~0000000000000002.new"};
  for (const char* name : names) {
    for (const bool hard : {true, false}) {
      SCOPED_TRACE(std::string(name) + (hard ? ", hard link" : ", symbolic link"));
      TempDir dir;
      fs::create_directory(dir / "victim");
      WriteBytes(dir / "victim" / "secret", secret);
      chmod((dir / "victim" / "secret").c_str(), 0600);
      WriteBytes(dir / "f", kOld);
      if (hard)
        fs::create_hard_link(dir / "victim" / "secret", dir / name);
      else
        fs::create_symlink(dir / "victim" / "secret", dir / name);
      WriteBytes(dir / "f.~0000000000000003.new", Bytes(10, 'x'));
      chown((dir / "f.~0000000000000003.new").c_str(), kNobody, kNobody);
      for (const Bytes& text : {kNew, Bytes(20000, 'n')}) {
        ByteBuffer loaded;
        ASSERT_TRUE(ReadWholeFile(ToPath(dir / "f"), loaded).IsOk());
        ASSERT_TRUE(SaveBytes(ToPath(dir / "f"), {View(text)}).IsOk());
        EXPECT_EQ(ReadBytes(dir / "f"), text);
      }
      EXPECT_EQ(ReadBytes(dir / "victim" / "secret"), secret);
      EXPECT_EQ(ModeOf(dir / "victim" / "secret"), 0600u);
      EXPECT_EQ(fs::hard_link_count(dir / "victim" / "secret"), hard ? 2u : 1u);
      EXPECT_EQ(fs::hard_link_count(dir / "f"), 1u);
      std::vector<std::string> expected = {name, "f", "f.~0000000000000003.new", "victim"};
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(ListFolder(dir.Path()), expected);
    }
  }
}

// A killed save's leftover is removed only when it is provably one: a
// regular file of this user, of one link, that no running save holds.
TEST(SafeSave, OnlyLeftoversProvablyOfThisUserAreRemoved) {
  TempDir dir;
  WriteBytes(dir / "f", kOld);
  WriteBytes(dir / "f.~0000000000000001.tmp", kOld);  // a killed save's
  WriteBytes(dir / "f.~0000000000000002.tmp", kOld);  // another user's
  chown((dir / "f.~0000000000000002.tmp").c_str(), kNobody, kNobody);
  WriteBytes(dir / "f.~0000000000000003.tmp", kOld);  // held by a running save
  fs::create_symlink("f", dir / "f.~0000000000000004.tmp");
  mkfifo((dir / "f.~0000000000000005.tmp").c_str(), 0600);
  {
    LockHolder running(dir / "f.~0000000000000003.tmp", LOCK_EX);
    ASSERT_TRUE(SaveBytes(ToPath(dir / "f"), {View(kNew)}).IsOk());
  }
  EXPECT_EQ(ReadBytes(dir / "f"), kNew);
  EXPECT_EQ(ListFolder(dir.Path()),
            (std::vector<std::string>{"f", "f.~0000000000000002.tmp", "f.~0000000000000003.tmp",
                                      "f.~0000000000000004.tmp", "f.~0000000000000005.tmp"}));
}

// The permissions beyond the mode: an access control list with a mask and
// named entries comes back entry for entry, the group bits stay the mask
// (a group member who could not write still cannot), and extended
// attributes of the user's namespace are kept.
TEST(SafeSave, KeepsTheAccessControlListAndExtendedAttributes) {
  TempDir dir;
  WriteBytes(dir / "f", kOld);
  chmod((dir / "f").c_str(), 0640);
  const char* const text = "u::rw-,u:nobody:rw-,g::rw-,g:users:r--,m::r--,o::---";
  acl_t acl = acl_from_text(text);
  ASSERT_NE(acl, nullptr);
  ASSERT_EQ(acl_set_file((dir / "f").c_str(), ACL_TYPE_ACCESS, acl), 0) << strerror(errno);
  acl_free(acl);
  auto acl_text = [&] { return AclText(dir / "f"); };
  const std::string before = acl_text();
  const mode_t mode_before = ModeOf(dir / "f");
  ASSERT_EQ(setxattr((dir / "f").c_str(), "user.origin", "kept", 4, 0), 0) << strerror(errno);

  ASSERT_TRUE(SaveBytes(ToPath(dir / "f"), {View(kNew)}).IsOk());
  EXPECT_EQ(ReadBytes(dir / "f"), kNew);
  EXPECT_EQ(acl_text(), before);
  EXPECT_EQ(ModeOf(dir / "f"), mode_before);
  EXPECT_EQ(mode_before & 070, 040u) << "the group bits are the mask";
  char value[16] = {};
  EXPECT_EQ(getxattr((dir / "f").c_str(), "user.origin", value, sizeof value), 4);
  EXPECT_STREQ(value, "kept");
}

// A new file in a folder with a default access control list gets what the
// system gives a file created there.
TEST(SafeSave, ANewFileGetsTheFoldersDefaultAccessControlList) {
  TempDir dir;
  fs::create_directory(dir / "shared");
  acl_t inherited = acl_from_text("u::rwx,u:nobody:rwx,g::r-x,m::rwx,o::---");
  ASSERT_EQ(acl_set_file((dir / "shared").c_str(), ACL_TYPE_DEFAULT, inherited), 0);
  acl_free(inherited);
  WriteBytes(dir / "shared" / "created", kOld);  // as the system makes it (0666 asked for)
  ASSERT_TRUE(SaveBytes(ToPath(dir / "shared" / "saved"), {View(kNew)}).IsOk());
  EXPECT_EQ(AclText(dir / "shared" / "saved"), AclText(dir / "shared" / "created"));
  EXPECT_EQ(ModeOf(dir / "shared" / "saved"), ModeOf(dir / "shared" / "created"));
}

// Owner and group where the system allows: root keeps both; a user who may
// not give the file away keeps at least the group it belongs to.
TEST(SafeSave, KeepsOwnerAndGroupWhereTheSystemAllows) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to make files of other owners";
  constexpr gid_t kUsers = 100;
  TempDir dir;
  OpenToEveryone(dir.Path());
  WriteBytes(dir / "f", kOld);
  ASSERT_EQ(chown((dir / "f").c_str(), 0, kUsers), 0);
  chmod((dir / "f").c_str(), 0660);
  ASSERT_TRUE(SaveBytes(ToPath(dir / "f"), {View(kNew)}).IsOk());
  struct stat st {};
  ASSERT_EQ(stat((dir / "f").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_gid, kUsers);
  EXPECT_EQ(st.st_mode & 07777, 0660u);

  // "nobody", a member of the group, saves it.
  const pid_t pid = fork();
  if (pid == 0) {
    const gid_t groups[] = {kUsers};
    if (setgroups(1, groups) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)
      _exit(250);
    _exit(SaveBytes(ToPath(dir / "f"), {View(kOld)}).IsOk() ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(stat((dir / "f").c_str(), &st), 0);
  EXPECT_EQ(ReadBytes(dir / "f"), kOld);
  EXPECT_EQ(st.st_uid, kNobody);
  EXPECT_EQ(st.st_gid, kUsers);
  EXPECT_EQ(st.st_mode & 07777, 0660u);
}

// A save that must make a new file never writes through what is planted at
// its name, before it opens or while it writes: a symbolic link to a private
// file, a hard link to it, a link that leads nowhere. The save fails, the
// victim stays as it was, nothing is made where the dangling link leads,
// and nothing of the save is left.
TEST(SafeSave, ANewFileOnlySaveNeverWritesThroughAPlantedName) {
  const Bytes secret = {'s', 'e', 'c', 'r', 'e', 't'};
  enum Plant { kSymbolic, kHard, kDangling };
  for (const Plant plant : {kSymbolic, kHard, kDangling}) {
    for (const bool meanwhile : {false, true}) {
      SCOPED_TRACE(std::to_string(plant) + (meanwhile ? ", planted while it writes" : ""));
      TempDir dir;
      fs::create_directory(dir / "victim");
      WriteBytes(dir / "victim" / "secret", secret);
      chmod((dir / "victim" / "secret").c_str(), 0600);
      const auto plant_it = [&] {
        if (plant == kSymbolic)
          fs::create_symlink(dir / "victim" / "secret", dir / "f.bak");
        else if (plant == kHard)
          fs::create_hard_link(dir / "victim" / "secret", dir / "f.bak");
        else
          fs::create_symlink(dir / "victim" / "made", dir / "f.bak");
      };
      if (!meanwhile)
        plant_it();
      SafeSave save(ToPath(dir / "f.bak"), SaveOptions::NewFileOnly());
      Status status = save.Open();
      if (status) {
        ASSERT_TRUE(meanwhile);
        ASSERT_TRUE(save.Append(View(Bytes(50000, 'n'))).IsOk());
        plant_it();
        status = save.Commit();
      }
      EXPECT_EQ(status.Kind(), ErrorKind::kExists);
      EXPECT_EQ(ReadBytes(dir / "victim" / "secret"), secret);
      EXPECT_EQ(ModeOf(dir / "victim" / "secret"), 0600u);
      EXPECT_EQ(ListFolder(dir / "victim"), std::vector<std::string>{"secret"});
      EXPECT_EQ(ListFolder(dir.Path()), (std::vector<std::string>{"f.bak", "victim"}));
    }
  }
}

// The old file kept as a backup, the new one takes its place and keeps what
// it was: owner and group, mode, access control list, extended attributes.
// The backup is the old file itself (same inode, as it was). As root, and as
// a member of the file's group who saves it.
TEST(SafeSave, TheFileThatReplacesTheOneKeptAsBackupIsWhatThatOneWas) {
  constexpr gid_t kUsers = 100;
  TempDir dir;
  OpenToEveryone(dir.Path());
  const Bytes old(40000, 'o');
  WriteBytes(dir / "f", old);
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown((dir / "f").c_str(), 0, kUsers), 0);
  }
  chmod((dir / "f").c_str(), 0640);
  acl_t acl = acl_from_text("u::rw-,u:nobody:rw-,g::rw-,m::rw-,o::---");
  ASSERT_EQ(acl_set_file((dir / "f").c_str(), ACL_TYPE_ACCESS, acl), 0) << strerror(errno);
  acl_free(acl);
  ASSERT_EQ(setxattr((dir / "f").c_str(), "user.origin", "kept", 4, 0), 0) << strerror(errno);
  const struct stat before = StatOf(dir / "f");
  const std::string acl_before = AclText(dir / "f");

  struct Saver {
    const char* who;
    bool as_group_member;
  };
  int round = 0;
  for (const Saver saver : {Saver{"owner", false}, Saver{"group member", true}}) {
    SCOPED_TRACE(saver.who);
    if (saver.as_group_member && !root)
      continue;
    const std::string backup = round == 0 ? "f.bak" : "f.bak.1";
    const Bytes previous = ReadBytes(dir / "f");
    const ino_t previous_inode = StatOf(dir / "f").st_ino;
    const Bytes text(25000 + round, 'n');
    const auto save = [&] {
      return KindCode(SaveBytes(ToPath(dir / "f"), {View(text)},
                                SaveOptions::KeepingOldAs(ToPath(dir / backup))));
    };
    int kind = 0;
    if (saver.as_group_member) {
      const pid_t pid = fork();
      if (pid == 0) {
        const gid_t groups[] = {kUsers};
        if (setgroups(1, groups) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)
          _exit(250);
        _exit(save());
      }
      int status = 0;
      waitpid(pid, &status, 0);
      kind = WIFEXITED(status) ? WEXITSTATUS(status) : 255;
    } else {
      kind = save();
    }
    ASSERT_EQ(kind, 0);
    EXPECT_EQ(ReadBytes(dir / "f"), text);
    EXPECT_EQ(ReadBytes(dir / backup), previous);
    EXPECT_EQ(StatOf(dir / backup).st_ino, previous_inode) << "the backup is the old file";
    const struct stat now = StatOf(dir / "f");
    EXPECT_NE(now.st_ino, previous_inode);
    EXPECT_EQ(now.st_nlink, 1u);
    EXPECT_EQ(now.st_uid, saver.as_group_member ? kNobody : before.st_uid);
    EXPECT_EQ(now.st_gid, before.st_gid);
    EXPECT_EQ(now.st_mode & 07777, before.st_mode & 07777);
    EXPECT_EQ(AclText(dir / "f"), acl_before);
    EXPECT_EQ(ExtendedAttribute(dir / "f", "user.origin"), "kept");
    ++round;
  }
}

// Where the backup cannot be a second link to the old file (another file
// system here; also a file system without hard links) and where the old
// file is written in place (it has other links), the backup is a copy of the
// old bytes with what the old file was; the other links show the new text.
TEST(SafeSave, WhereTheOldFileCannotBeLinkedOrIsWrittenInPlaceTheBackupIsACopy) {
  // Whether /dev/shm is on another file system than the test folders.
  const bool other_file_system = [] {
    struct stat here {};
    struct stat shm {};
    return stat(fs::temp_directory_path().c_str(), &here) == 0 && stat("/dev/shm", &shm) == 0 &&
           here.st_dev != shm.st_dev;
  }();
  const Bytes old(70000, 'o');
  const Bytes text(3000, 'n');
  for (const bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "hard-linked, written in place" : "on another file system");
    if (!linked && !other_file_system)
      continue;
    TempDir dir;
    std::unique_ptr<TempDir> elsewhere;
    fs::path file = dir / "f";
    if (linked) {
      WriteBytes(file, old);
      fs::create_hard_link(file, dir / "g");
    } else {
      elsewhere = std::make_unique<TempDir>();  // the folder is replaced below
      fs::path shm_folder = fs::path("/dev/shm") / elsewhere->Path().filename();
      fs::create_directory(shm_folder);
      file = shm_folder / "f";
      WriteBytes(file, old);
      fs::create_symlink(file, dir / "link");
    }
    chmod(file.c_str(), 0604);
    const fs::path saved = linked ? dir / "f" : dir / "link";
    const fs::path backup = saved.string() + ".bak";
    ASSERT_TRUE(
        SaveBytes(ToPath(saved), {View(text)}, SaveOptions::KeepingOldAs(ToPath(backup))).IsOk());
    EXPECT_EQ(ReadBytes(file), text);
    EXPECT_EQ(ReadBytes(backup), old);
    EXPECT_FALSE(fs::is_symlink(backup));
    EXPECT_EQ(ModeOf(backup), 0604u);
    EXPECT_EQ(ModeOf(file), 0604u);
    if (linked) {
      EXPECT_EQ(ReadBytes(dir / "g"), text);
      EXPECT_EQ(ListFolder(dir.Path()), (std::vector<std::string>{"f", "f.bak", "g"}));
    } else {
      EXPECT_TRUE(fs::is_symlink(dir / "link"));
      EXPECT_EQ(ListFolder(dir.Path()), (std::vector<std::string>{"link", "link.bak"}));
      EXPECT_EQ(ListFolder(file.parent_path()), std::vector<std::string>{"f"});
      fs::remove_all(file.parent_path());
    }
  }
}

// A symbolic link to a file the user may write in a folder the user may not:
// the file is written in place, the link stays, nothing is left anywhere.
TEST(SafeSave, AFileBehindALinkInAFolderTheUserMayNotWriteIsWrittenInPlace) {
  TempDir dir;
  OpenToEveryone(dir.Path());
  fs::create_directory(dir / "closed");
  WriteBytes(dir / "closed" / "f", Bytes(5000, 'o'));
  chmod((dir / "closed" / "f").c_str(), 0666);
  chmod((dir / "closed").c_str(), 0755);
  fs::create_symlink(dir / "closed" / "f", dir / "link");
  struct stat before {};
  ASSERT_EQ(stat((dir / "closed" / "f").c_str(), &before), 0);
  const Bytes text(300, 'n');
  const int kind =
      InChild(true, [&] { return KindCode(SaveBytes(ToPath(dir / "link"), {View(text)})); });
  EXPECT_EQ(kind, 0);
  EXPECT_EQ(ReadBytes(dir / "closed" / "f"), text);
  struct stat after {};
  ASSERT_EQ(stat((dir / "closed" / "f").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_uid, 0u);
  EXPECT_TRUE(fs::is_symlink(dir / "link"));
  EXPECT_EQ(ListFolder(dir.Path()), (std::vector<std::string>{"closed", "link"}));
  EXPECT_EQ(ListFolder(dir / "closed"), std::vector<std::string>{"f"});
}

TEST(FileExists, FollowsLinksAndIgnoresFolders) {
  TempDir dir;
  WriteBytes(dir / "file", kOld);
  fs::create_directory(dir / "folder");
  fs::create_symlink("file", dir / "to-file");
  fs::create_symlink("folder", dir / "to-folder");
  fs::create_symlink("nowhere", dir / "dangling");
  struct Case {
    const char* name;
    bool exists;
  };
  // "file/below" treats a regular file as a folder, which must give false like any missing path.
  for (const Case& c :
       {Case{"file", true}, Case{"folder", false}, Case{"missing", false}, Case{"to-file", true},
        Case{"to-folder", false}, Case{"dangling", false}, Case{"file/below", false}}) {
    EXPECT_EQ(FileExists(ToPath(dir / c.name)), c.exists) << c.name;
  }
}

TEST(FileExists, WhereAttributesAreDeniedTheListingDecides) {
  TempDir dir;
  OpenToEveryone(dir.Path());
  WriteBytes(dir / "secret", kOld);
  chmod((dir / "secret").c_str(), 0600);
  fs::create_symlink("secret", dir / "to-secret");
  fs::create_directory(dir / "listed");
  WriteBytes(dir / "listed" / "file", kOld);
  fs::create_directory(dir / "listed" / "sub");
  // "nobody" can read the names in this folder but cannot reach the entries behind them, so
  // "file", "sub" and "none" must be told apart by the listing alone.
  chmod((dir / "listed").c_str(), 0744);  // readable, not searchable, by others
  struct Case {
    fs::path path;
    bool exists;
  };
  // The link counts as absent here although its target exists, unlike "to-file" in the test above:
  // the listing shows a link, not a file.
  for (const Case& c : {Case{dir / "secret", true}, Case{dir / "to-secret", false},
                        Case{dir / "listed" / "file", true}, Case{dir / "listed" / "sub", false},
                        Case{dir / "listed" / "none", false}}) {
    // The answer travels as exit code 0 or 1, so a child that failed (250 or 255) matches neither
    // expectation.
    const int exists = InChild(true, [&] { return FileExists(ToPath(c.path)) ? 1 : 0; });
    EXPECT_EQ(exists, c.exists ? 1 : 0) << c.path;
  }
}

TEST(PathIsTaken, ALinkThatLeadsNowhereTakesItsName) {
  TempDir dir;
  fs::create_symlink("nowhere", dir / "dangling");
  EXPECT_TRUE(PathIsTaken(ToPath(dir / "dangling")));
  EXPECT_FALSE(FileExists(ToPath(dir / "dangling")));
}

TEST(NativePath, EveryByteSequenceComesBackUnchanged) {
  // POSIX names are bytes and need not be valid UTF-8. Besides valid names there are bytes that
  // never occur in UTF-8, a lone continuation byte, a sequence cut short, an encoded surrogate (ED
  // A0 80 would be D800) and a character that takes two UTF-16 units.
  const std::string names[] = {"plain",     "\xE3\x81\x82", "bad\xFF\xFE",     "\x80",
                               "a\xE3\x81", "\xED\xA0\x80", "\xF0\x9F\x98\x80"};
  for (const std::string& name : names) {
    EXPECT_EQ(ToNativePath(FromNativePath(name)), name);
  }
  // The round trip alone would also pass if each byte were mapped to some unit of its own; these
  // two lines require valid UTF-8 to become the real character.
  EXPECT_EQ(FromNativePath("\xE3\x81\x82"), u"\u3042");
  EXPECT_EQ(ToNativePath(u"\u3042/x"), "\xE3\x81\x82/x");
}

}  // namespace
}  // namespace dide::sys

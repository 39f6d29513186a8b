// The POSIX file services on real files: what a load and a save refuse, that a
// refused or interrupted save leaves the target byte for byte as it was, and
// the existence test. Cases about permissions run in a child process as the
// unprivileged user "nobody" when the suite runs as root, because root may
// read and write almost anything.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "sys/Files.h"
#include "sys/posix/NativePath.h"
#include "tests/unit/TempDir.h"
#include "util/Fingerprint.h"

namespace dide::sys {
namespace {

using test::Bytes;
using test::ListFolder;
using test::ReadBytes;
using test::TempDir;
using test::ToPath;
using test::WriteBytes;

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

std::span<const std::byte> View(const Bytes& bytes) {
  return {reinterpret_cast<const std::byte*>(bytes.data()), bytes.size()};
}

// Runs `body` in a child process and returns its result (0..255). As root the
// child first becomes "nobody".
int InChild(bool unprivileged, const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (unprivileged && geteuid() == 0) {
      if (setgid(kNobody) != 0 || setuid(kNobody) != 0)
        _exit(250);
    }
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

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
  LockHolder(const fs::path& path, int how) {
    int ready[2];
    if (pipe(ready) != 0 || pipe(release_) != 0)
      throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      const int fd = open(path.c_str(), O_RDONLY);
      const char ok = (fd >= 0 && flock(fd, how) == 0) ? 'y' : 'n';
      (void)!write(ready[1], &ok, 1);
      char c;
      (void)!read(release_[0], &c, 1);
      _exit(0);
    }
    char ok = 'n';
    (void)!read(ready[0], &ok, 1);
    close(ready[0]);
    close(ready[1]);
    if (ok != 'y')
      throw std::runtime_error("the lock holder could not lock");
  }
  ~LockHolder() {
    (void)!write(release_[1], "x", 1);
    waitpid(pid_, nullptr, 0);
    close(release_[0]);
    close(release_[1]);
  }

 private:
  pid_t pid_ = -1;
  int release_[2] = {-1, -1};
};

const Bytes kOld = {'o', 'l', 'd'};
const Bytes kNew = {'n', 'e', 'w', '!'};
const Bytes kMark = {0xEF, 0xBB, 0xBF};

TEST(ReadWholeFile, ReadsEveryByte) {
  TempDir dir;
  Bytes content(100000);
  for (std::size_t i = 0; i < content.size(); ++i)
    content[i] = static_cast<unsigned char>(i * 7);
  WriteBytes(dir / "f", content);
  ByteBuffer bytes;
  ASSERT_TRUE(ReadWholeFile(ToPath(dir / "f"), bytes).IsOk());
  ASSERT_EQ(bytes.Size(), content.size());
  EXPECT_EQ(0, memcmp(bytes.Data(), content.data(), content.size()));
}

TEST(ReadWholeFile, RefusesWhatIsNoFileToRead) {
  TempDir dir;
  fs::create_directory(dir / "folder");
  mkfifo((dir / "pipe").c_str(), 0666);
  struct Case {
    const char* name;
    ErrorKind kind;
  };
  for (const Case& c :
       {Case{"missing", ErrorKind::kNotFound}, Case{"folder", ErrorKind::kIsFolder},
        Case{"pipe", ErrorKind::kNotRegularFile}, Case{"missing/below", ErrorKind::kNotFound}}) {
    ByteBuffer bytes;
    EXPECT_EQ(ReadWholeFile(ToPath(dir / c.name), bytes).Kind(), c.kind) << c.name;
  }
}

// The file is read in pieces of 1 MiB: sizes at and around a piece's edge
// give the fingerprint of the whole, as does any split of the same bytes.
TEST(FingerprintFile, GivesTheFingerprintOfTheWholeFileAndItsSize) {
  TempDir dir;
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{1} << 20,
                                 (std::size_t{1} << 20) + 1, (std::size_t{3} << 20) - 1}) {
    Bytes content(size);
    for (std::size_t i = 0; i < size; ++i)
      content[i] = static_cast<unsigned char>(i * 131 + i / 4096);
    WriteBytes(dir / "f", content);
    const auto whole = std::as_bytes(std::span(content.data(), content.size()));
    std::uint64_t fingerprint = 0, read = 0, length = 0;
    ASSERT_TRUE(FingerprintFile(ToPath(dir / "f"), fingerprint, read).IsOk()) << size;
    EXPECT_EQ(read, size);
    EXPECT_EQ(fingerprint, FingerprintOf(whole)) << size;
    ASSERT_TRUE(FileSize(ToPath(dir / "f"), length).IsOk());
    EXPECT_EQ(length, size);

    Fingerprinter in_pieces;
    for (std::size_t at = 0; at < size; at += 777)
      in_pieces.Add(whole.subspan(at, std::min<std::size_t>(777, size - at)));
    EXPECT_EQ(in_pieces.Digest(), FingerprintOf(whole)) << size;
  }
  // One byte more or another byte gives another fingerprint.
  std::uint64_t a = 0, b = 0, read = 0;
  WriteBytes(dir / "f", {'a', 'b'});
  ASSERT_TRUE(FingerprintFile(ToPath(dir / "f"), a, read).IsOk());
  WriteBytes(dir / "f", {'a', 'c'});
  ASSERT_TRUE(FingerprintFile(ToPath(dir / "f"), b, read).IsOk());
  EXPECT_NE(a, b);
}

TEST(FileSize, NamesWhatIsNoFile) {
  TempDir dir;
  fs::create_directory(dir / "folder");
  mkfifo((dir / "pipe").c_str(), 0666);
  fs::create_symlink("nowhere", dir / "dangling");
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
    EXPECT_FALSE(FingerprintFile(ToPath(dir / c.name), fingerprint, size).IsOk()) << c.name;
  }
}

TEST(ReadWholeFile, IsShutOutByAWriterButNotByAReader) {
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

TEST(ReadWholeFile, AFileTheUserMayNotReadIsDenied) {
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

TEST(SaveFileSafely, CreatesAndReplaces) {
  TempDir dir;
  ASSERT_TRUE(SaveFileSafely(ToPath(dir / "f"), View(kMark), View(kOld)).IsOk());
  EXPECT_EQ(ReadBytes(dir / "f"), (Bytes{0xEF, 0xBB, 0xBF, 'o', 'l', 'd'}));
  ASSERT_TRUE(SaveFileSafely(ToPath(dir / "f"), {}, View(kNew)).IsOk());
  EXPECT_EQ(ReadBytes(dir / "f"), kNew);
  ASSERT_TRUE(SaveFileSafely(ToPath(dir / "f"), {}, {}).IsOk());
  EXPECT_EQ(ReadBytes(dir / "f"), Bytes{});
  EXPECT_EQ(ListFolder(dir.Path()), std::vector<std::string>{"f"});
}

TEST(SaveFileSafely, KeepsThePermissionBits) {
  TempDir dir;
  WriteBytes(dir / "f", kOld);
  chmod((dir / "f").c_str(), 0640);
  ASSERT_TRUE(SaveFileSafely(ToPath(dir / "f"), {}, View(kNew)).IsOk());
  struct stat st;
  ASSERT_EQ(stat((dir / "f").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(SaveFileSafely, ReplacesTheFileALinkPointsTo) {
  TempDir dir;
  WriteBytes(dir / "real", kOld);
  fs::create_symlink("real", dir / "link");
  ASSERT_TRUE(SaveFileSafely(ToPath(dir / "link"), {}, View(kNew)).IsOk());
  EXPECT_TRUE(fs::is_symlink(dir / "link"));
  EXPECT_EQ(ReadBytes(dir / "real"), kNew);

  fs::create_symlink("created", dir / "dangling");
  ASSERT_TRUE(SaveFileSafely(ToPath(dir / "dangling"), {}, View(kNew)).IsOk());
  EXPECT_TRUE(fs::is_symlink(dir / "dangling"));
  EXPECT_EQ(ReadBytes(dir / "created"), kNew);
}

TEST(SaveFileSafely, RefusalsLeaveEverythingAsItWas) {
  TempDir dir;
  fs::create_directory(dir / "folder");
  WriteBytes(dir / "folder" / "inside", kOld);
  WriteBytes(dir / "readonly", kOld);
  chmod((dir / "readonly").c_str(), 0444);
  mkfifo((dir / "pipe").c_str(), 0666);
  struct Case {
    const char* name;
    ErrorKind kind;
  };
  for (const Case& c :
       {Case{"folder", ErrorKind::kIsFolder}, Case{"readonly", ErrorKind::kReadOnly},
        Case{"pipe", ErrorKind::kNotRegularFile}, Case{"nofolder/f", ErrorKind::kNotFound}}) {
    EXPECT_EQ(SaveFileSafely(ToPath(dir / c.name), View(kMark), View(kNew)).Kind(), c.kind)
        << c.name;
  }
  EXPECT_EQ(ReadBytes(dir / "readonly"), kOld);
  EXPECT_EQ(ReadBytes(dir / "folder" / "inside"), kOld);
  EXPECT_EQ(ListFolder(dir.Path()), (std::vector<std::string>{"folder", "pipe", "readonly"}));
}

TEST(SaveFileSafely, AnotherProgramHoldingTheFileShutsTheSaveOut) {
  TempDir dir;
  WriteBytes(dir / "f", kOld);
  for (int how : {LOCK_SH, LOCK_EX}) {
    LockHolder holder(dir / "f", how);
    EXPECT_EQ(SaveFileSafely(ToPath(dir / "f"), {}, View(kNew)).Kind(),
              ErrorKind::kSharingViolation);
    EXPECT_EQ(ReadBytes(dir / "f"), kOld);
  }
  EXPECT_EQ(ListFolder(dir.Path()), std::vector<std::string>{"f"});
}

TEST(SaveFileSafely, AnUnprivilegedUserIsRefusedWhereItMayNotWrite) {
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
        InChild(true, [&] { return KindCode(SaveFileSafely(ToPath(c.path), {}, View(kNew))); });
    EXPECT_EQ(kind, static_cast<int>(c.kind)) << c.path;
  }
  EXPECT_EQ(ReadBytes(dir / "closed" / "f"), kOld);
  EXPECT_EQ(ReadBytes(dir / "theirs"), kOld);
  EXPECT_EQ(ListFolder(dir / "closed"), std::vector<std::string>{"f"});
}

TEST(SaveFileSafely, AWriteCutShortLeavesTheOldFileWhole) {
  TempDir dir;
  WriteBytes(dir / "f", kOld);
  const Bytes big(1 << 20, 'x');
  // The child may write files of at most 4 KiB: the save runs out of room
  // after its first bytes.
  const int kind = InChild(false, [&] {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    return KindCode(SaveFileSafely(ToPath(dir / "f"), View(kMark), View(big)));
  });
  EXPECT_EQ(kind, static_cast<int>(ErrorKind::kNoSpace));
  EXPECT_EQ(ReadBytes(dir / "f"), kOld);
  EXPECT_EQ(ListFolder(dir.Path()), std::vector<std::string>{"f"});
}

TEST(SaveFileSafely, ALeftoverFromAKilledSaveIsRemoved) {
  TempDir dir;
  WriteBytes(dir / "f", kOld);
  WriteBytes(dir / "f.~0123456789abcdef.tmp", Bytes(50, 'z'));
  ASSERT_TRUE(SaveFileSafely(ToPath(dir / "f"), {}, View(kNew)).IsOk());
  EXPECT_EQ(ReadBytes(dir / "f"), kNew);
  EXPECT_EQ(ListFolder(dir.Path()), std::vector<std::string>{"f"});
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
  chmod((dir / "listed").c_str(), 0744);  // readable, not searchable, by others
  struct Case {
    fs::path path;
    bool exists;
  };
  for (const Case& c : {Case{dir / "secret", true}, Case{dir / "to-secret", false},
                        Case{dir / "listed" / "file", true}, Case{dir / "listed" / "sub", false},
                        Case{dir / "listed" / "none", false}}) {
    const int exists = InChild(true, [&] { return FileExists(ToPath(c.path)) ? 1 : 0; });
    EXPECT_EQ(exists, c.exists ? 1 : 0) << c.path;
  }
}

TEST(Files, RemoveRenameAndTaken) {
  TempDir dir;
  WriteBytes(dir / "a", kOld);
  WriteBytes(dir / "b", kNew);
  fs::create_symlink("nowhere", dir / "dangling");
  EXPECT_TRUE(PathIsTaken(ToPath(dir / "dangling")));
  EXPECT_FALSE(PathIsTaken(ToPath(dir / "none")));

  EXPECT_FALSE(RenameWithoutReplacing(ToPath(dir / "a"), ToPath(dir / "b")).IsOk());
  EXPECT_EQ(ReadBytes(dir / "b"), kNew);
  EXPECT_TRUE(RenameWithoutReplacing(ToPath(dir / "a"), ToPath(dir / "c")).IsOk());
  EXPECT_EQ(ReadBytes(dir / "c"), kOld);
  EXPECT_FALSE(PathIsTaken(ToPath(dir / "a")));

  EXPECT_TRUE(RemoveFile(ToPath(dir / "c")).IsOk());
  EXPECT_EQ(RemoveFile(ToPath(dir / "c")).Kind(), ErrorKind::kNotFound);
  fs::create_directory(dir / "folder");
  EXPECT_FALSE(RemoveFile(ToPath(dir / "folder")).IsOk());
  EXPECT_TRUE(fs::is_directory(dir / "folder"));
}

TEST(NativePath, EveryByteSequenceComesBackUnchanged) {
  const std::string names[] = {"plain",     "\xE3\x81\x82", "bad\xFF\xFE",     "\x80",
                               "a\xE3\x81", "\xED\xA0\x80", "\xF0\x9F\x98\x80"};
  for (const std::string& name : names) {
    EXPECT_EQ(ToNativePath(FromNativePath(name)), name);
  }
  EXPECT_EQ(FromNativePath("\xE3\x81\x82"), u"\u3042");
  EXPECT_EQ(ToNativePath(u"\u3042/x"), "\xE3\x81\x82/x");
}

}  // namespace
}  // namespace dide::sys

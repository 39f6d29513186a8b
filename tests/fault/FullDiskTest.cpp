// A full disk: a small tmpfs that the test mounts itself (which needs root),
// filled so that the save runs out of space. The target keeps its old bytes,
// the placement file follows its own rule (a placement file that could not be
// rewritten is deleted; one that fits is rewritten), and nothing else is left
// on the disk: no temporary file, no backup. A typed text that fits nowhere
// stops the close with the error (the window keeps it); the next close with
// the same text ends quietly.

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/TextNotSaved.h"
#include "app/Unit1.h"
#include "sys/Files.h"
#include "tests/fault/Reliability.h"
#include "tests/fuzz/Reference.h"
#include "tests/support/PlainForm.h"
#include "tests/unit/SaveBytes.h"
#include "tests/unit/TempDir.h"

namespace dide::fault {
namespace {

namespace fs = std::filesystem;
namespace ref = reference;
using Names = std::vector<std::string>;
using test::ListFolder;
using test::ReadBytes;
using test::TempDir;
using test::ToPath;
using test::WriteBytes;

// A tmpfs of its own, unmounted at the end.
class SmallDisk {
 public:
  // `options` as for mount -t tmpfs -o, e.g. "size=256k".
  explicit SmallDisk(const std::string& options) : path_(dir_ / "disk") {
    fs::create_directory(path_);
    if (mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0) {
      mounted_ = true;
    } else {
      error_ = std::strerror(errno);
    }
  }
  ~SmallDisk() {
    if (mounted_)
      umount2(path_.c_str(), MNT_DETACH);
  }

  bool Mounted() const { return mounted_; }
  const std::string& Error() const { return error_; }
  const fs::path& Path() const { return path_; }

  // Writes a file of zeros until the disk is full, then gives `keep_free`
  // bytes back (rounded to whole pages by the file system).
  void Fill(const std::string& name, std::size_t keep_free) {
    const fs::path filler = path_ / name;
    const int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const std::vector<char> block(64 * 1024, 0);
    std::size_t written = 0;
    for (;;) {
      const ssize_t n = write(fd, block.data(), block.size());
      if (n <= 0)
        break;
      written += static_cast<std::size_t>(n);
    }
    ASSERT_EQ(errno, ENOSPC);
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(written > keep_free ? written - keep_free : 0)), 0);
    close(fd);
  }

  std::size_t FreeBytes() const {
    struct statvfs st;
    return statvfs(path_.c_str(), &st) == 0 ? st.f_bavail * st.f_frsize : 0;
  }

 private:
  TempDir dir_;
  fs::path path_;
  bool mounted_ = false;
  std::string error_;
};

#define SKIP_UNLESS_MOUNTED(disk)                        \
  if (geteuid() != 0)                                    \
    GTEST_SKIP() << "mounting a small tmpfs needs root"; \
  if (!(disk).Mounted())                                 \
    GTEST_SKIP() << "cannot mount a tmpfs here (" << (disk).Error() << ")";

const ref::Bytes kOldWorking =
    ref::FileBytes(TextEncoding::UTF8(), u"the old text\r\n\u65E5\u672C");
const ref::Bounds kOldBounds{10, 20, 300, 200};
const ref::Bounds kNewBounds{11, 22, 333, 244};

// The close step with a text far larger than what is free: refused with the
// error, as the text fits nowhere.
void CloseWithLargeText(const fs::path& folder) {
  test::PlainForm form;
  TForm1 form1(form, ToPath(folder / "dide"));
  form1.FormShow();
  ASSERT_EQ(form.StatusBar1().SimpleText(), u"[UTF-8]");
  form.Memo1().Type(form.Memo1().Text() + std::u16string(300 * 1024, u'x'));
  form.SetLeft(kNewBounds.left);
  form.SetTop(kNewBounds.top);
  form.SetWidth(kNewBounds.width);
  form.SetHeight(kNewBounds.height);
  EXPECT_THROW(form1.FormClose(), TextNotSaved);
}

TEST(FullDisk, ASaveThatRunsOutOfSpaceLeavesTheTargetAsItWas) {
  SmallDisk disk("size=512k");
  SKIP_UNLESS_MOUNTED(disk);
  const fs::path target = disk.Path() / "f";
  const ref::Bytes old_bytes(100 * 1024, 'o');
  WriteBytes(target, old_bytes);
  // With no room at all, and with room for part of the new bytes.
  for (const std::size_t keep_free : {std::size_t{0}, std::size_t{64 * 1024}}) {
    disk.Fill("filler", keep_free);
    const ref::Bytes new_bytes(300 * 1024, 'n');
    const sys::Status status = test::SaveBytes(ToPath(target), {ref::AsSpan(new_bytes)});
    CountCase();
    EXPECT_EQ(status.Kind(), sys::ErrorKind::kNoSpace) << status.Message();
    EXPECT_EQ(ReadBytes(target), old_bytes);
    if (ReadBytes(target) != old_bytes)
      CountBytesLost(old_bytes.size());
    EXPECT_EQ(ListFolder(disk.Path()), (Names{"f", "filler"}));
  }
}

TEST(FullDisk, NoInodeLeftForTheTemporaryFileLeavesTheTargetAsItWas) {
  SmallDisk disk("size=1m,nr_inodes=8");
  SKIP_UNLESS_MOUNTED(disk);
  const fs::path target = disk.Path() / "f";
  const ref::Bytes old_bytes(1000, 'o');
  WriteBytes(target, old_bytes);
  for (int i = 0;; ++i) {
    const fs::path extra = disk.Path() / ("inode-" + std::to_string(i));
    const int fd = open(extra.c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd < 0)
      break;
    close(fd);
  }
  const Names before = ListFolder(disk.Path());
  const ref::Bytes new_bytes(10, 'n');
  const sys::Status status = test::SaveBytes(ToPath(target), {ref::AsSpan(new_bytes)});
  CountCase();
  EXPECT_EQ(status.Kind(), sys::ErrorKind::kNoSpace) << status.Message();
  EXPECT_EQ(ReadBytes(target), old_bytes);
  EXPECT_EQ(ListFolder(disk.Path()), before);
}

TEST(FullDisk, ACloseOnAFullDiskKeepsTheTextAndThePlacementFile) {
  SmallDisk disk("size=512k");
  SKIP_UNLESS_MOUNTED(disk);
  WriteBytes(disk.Path() / "VUV_TEMP.TXT", kOldWorking);
  WriteBytes(disk.Path() / "dide.dat", ref::PlacementFileFor(kOldBounds));
  disk.Fill("filler", 0);

  CloseWithLargeText(disk.Path());
  CountCase();
  // Not even the placement file could be rewritten: its old bytes stay
  // whole, and the next start opens where they say.
  EXPECT_EQ(ReadBytes(disk.Path() / "VUV_TEMP.TXT"), kOldWorking);
  EXPECT_EQ(ReadBytes(disk.Path() / "dide.dat"), ref::PlacementFileFor(kOldBounds));
  EXPECT_EQ(ListFolder(disk.Path()), (Names{"VUV_TEMP.TXT", "dide.dat", "filler"}));
  if (ReadBytes(disk.Path() / "VUV_TEMP.TXT") != kOldWorking)
    CountBytesLost(kOldWorking.size());
}

TEST(FullDisk, ACloseWithRoomOnlyForThePlacementFileRewritesItAndKeepsTheText) {
  SmallDisk disk("size=512k");
  SKIP_UNLESS_MOUNTED(disk);
  WriteBytes(disk.Path() / "VUV_TEMP.TXT", kOldWorking);
  WriteBytes(disk.Path() / "dide.dat", ref::PlacementFileFor(kOldBounds));
  disk.Fill("filler", 16 * 1024);
  ASSERT_GE(disk.FreeBytes(), 8u * 1024);

  CloseWithLargeText(disk.Path());
  CountCase();
  EXPECT_EQ(ReadBytes(disk.Path() / "dide.dat"), ref::PlacementFileFor(kNewBounds));
  EXPECT_EQ(ReadBytes(disk.Path() / "VUV_TEMP.TXT"), kOldWorking);
  EXPECT_EQ(ListFolder(disk.Path()), (Names{"VUV_TEMP.TXT", "dide.dat", "filler"}));
  if (ReadBytes(disk.Path() / "VUV_TEMP.TXT") != kOldWorking)
    CountBytesLost(kOldWorking.size());
}

TEST(FullDisk, AnEditAfterAShortLoadThatFitsNowhereLeavesTheOldFileWhole) {
  // The load fell short (ill-formed UTF-8 after the mark) and the user typed:
  // the new text does not fit, neither at the file nor under a backup name.
  // The old file stays where it was, whole; the edit is what the full disk
  // costs.
  SmallDisk disk("size=512k");
  SKIP_UNLESS_MOUNTED(disk);
  const ref::Bytes unreadable = {0xEF, 0xBB, 0xBF, 'a', 0x80, 'b'};
  WriteBytes(disk.Path() / "VUV_TEMP.TXT", unreadable);
  disk.Fill("filler", 0);

  test::PlainForm form;
  TForm1 form1(form, ToPath(disk.Path() / "dide"));
  form1.FormShow();
  ASSERT_EQ(form.Memo1().Text(), u"");
  form.Memo1().Type(std::u16string(300 * 1024, u'x'));
  EXPECT_THROW(form1.FormClose(), TextNotSaved);
  // Asked again with the same text, the close ends and writes nothing.
  EXPECT_NO_THROW(form1.FormClose());
  CountCase();

  EXPECT_EQ(ListFolder(disk.Path()), (Names{"VUV_TEMP.TXT", "filler"}));
  if (!fs::exists(disk.Path() / "VUV_TEMP.TXT") ||
      ReadBytes(disk.Path() / "VUV_TEMP.TXT") != unreadable) {
    CountBytesLost(unreadable.size());
    ADD_FAILURE() << "the old bytes are gone";
  }
}

}  // namespace
}  // namespace dide::fault

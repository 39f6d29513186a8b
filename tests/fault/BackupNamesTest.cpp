// The close's backups against names planted by another user of the machine,
// before the close and while its save runs: a symbolic link to a private
// file, a hard link to it, a link that leads nowhere. The text never goes
// through a planted name; it lands whole at the next free one, and the user
// is told that one. And where the close keeps the old working file as a
// backup, the new working file keeps what the old one was.

#include <acl/libacl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/acl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/Unit1.h"
#include "tests/fault/KillTexts.h"
#include "tests/fault/Reliability.h"
#include "tests/fuzz/Reference.h"
#include "tests/support/PlainForm.h"
#include "tests/unit/AclText.h"
#include "tests/unit/TempDir.h"

namespace dide::fault {
namespace {

namespace fs = std::filesystem;
namespace ref = reference;
using test::ListFolder;
using test::ReadBytes;
using test::TempDir;
using test::ToPath;
using test::WriteBytes;

enum class Plant { kSymbolicLink, kHardLink, kDanglingLink };

const char* NameOf(Plant plant) {
  switch (plant) {
    case Plant::kSymbolicLink:
      return "symbolic link to a private file";
    case Plant::kHardLink:
      return "hard link to a private file";
    case Plant::kDanglingLink:
      return "link that leads nowhere";
  }
  return "";
}

// A folder with a private file in it, and the plants that lead to it.
class Victim {
 public:
  explicit Victim(const fs::path& folder) : folder_(folder / "victim") {
    fs::create_directory(folder_);
    WriteBytes(folder_ / "secret", kSecret);
    chmod((folder_ / "secret").c_str(), 0600);
  }

  // Puts the plant at `at`; false where something is already there.
  bool PlantAt(const fs::path& at, Plant plant) const {
    std::error_code error;
    if (plant == Plant::kSymbolicLink)
      fs::create_symlink(folder_ / "secret", at, error);
    else if (plant == Plant::kHardLink)
      fs::create_hard_link(folder_ / "secret", at, error);
    else
      fs::create_symlink(folder_ / "made", at, error);
    return !error;
  }

  void ExpectUntouched() const {
    EXPECT_EQ(ReadBytes(folder_ / "secret"), kSecret);
    struct stat st {};
    ASSERT_EQ(stat((folder_ / "secret").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(ListFolder(folder_), std::vector<std::string>{"secret"});
  }

 private:
  inline static const ref::Bytes kSecret = {'s', 'e', 'c', 'r', 'e', 't'};
  fs::path folder_;
};

// Plants at `names`, each as soon as a save's temporary file for it appears
// in `folder` (the save has checked that the name is free by then).
class PlantWhileSaving {
 public:
  PlantWhileSaving(const fs::path& folder, std::vector<std::string> names, const Victim& victim,
                   Plant plant)
      : names_(std::move(names)), planted_(names_.size()) {
    inotify_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (inotify_ < 0 || inotify_add_watch(inotify_, folder.c_str(), IN_CREATE) < 0)
      throw std::runtime_error("inotify");
    thread_ = std::thread([this, folder, &victim, plant] {
      alignas(inotify_event) char buffer[4096];
      while (!stop_) {
        pollfd ready{inotify_, POLLIN, 0};
        if (poll(&ready, 1, 20) <= 0)
          continue;
        const ssize_t length = read(inotify_, buffer, sizeof buffer);
        for (ssize_t at = 0; at < length;) {
          const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
          at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
          const std::string created = event->len ? event->name : "";
          for (std::size_t i = 0; i < names_.size(); ++i) {
            if (!planted_[i] && created.starts_with(names_[i] + ".~"))
              planted_[i] = victim.PlantAt(folder / names_[i], plant);
          }
        }
      }
    });
  }
  ~PlantWhileSaving() {
    stop_ = true;
    thread_.join();
    close(inotify_);
  }
  // Whether every name was planted while its save ran.
  bool PlantedAll() const {
    for (const bool planted : planted_) {
      if (!planted)
        return false;
    }
    return true;
  }

 private:
  std::vector<std::string> names_;
  std::vector<bool> planted_;  // written by the thread only until it is joined
  int inotify_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The working file may not be written (read-only), so the typed text goes to
// a backup name. Names planted before the close are skipped; names planted
// while the close saves to them fail that save, and the next free name takes
// the text.
TEST(BackupNames, TheTextNeverGoesThroughAPlantedNameAndLandsWholeAtAFreeOne) {
  const ref::Bytes old = {'o', 'l', 'd'};
  const std::u16string text = LargeText(8u << 20, u'v');
  for (const Plant plant : {Plant::kSymbolicLink, Plant::kHardLink, Plant::kDanglingLink}) {
    for (const bool meanwhile : {false, true}) {
      SCOPED_TRACE(std::string(NameOf(plant)) + (meanwhile ? ", planted while saving" : ""));
      TempDir dir;
      Victim victim(dir.Path());
      WriteBytes(dir / "VUV_TEMP.TXT", old);
      chmod((dir / "VUV_TEMP.TXT").c_str(), 0444);

      test::PlainForm form;
      TForm1 form1(form, ToPath(dir / "dide"));
      form1.FormShow();
      form.Memo1().Type(text);
      const ref::Bytes text_bytes = ref::FileBytes(TextEncoding::UTF8(), form.Memo1().Text());
      if (!meanwhile) {
        ASSERT_TRUE(victim.PlantAt(dir / "VUV_TEMP.TXT.bak", plant));
        ASSERT_TRUE(victim.PlantAt(dir / "VUV_TEMP.TXT.bak.1", plant));
        form1.FormClose();
      } else {
        PlantWhileSaving planter(dir.Path(), {"VUV_TEMP.TXT.bak", "VUV_TEMP.TXT.bak.1"}, victim,
                                 plant);
        form1.FormClose();
        EXPECT_TRUE(planter.PlantedAll()) << "a save ended before its name could be planted";
      }
      CountCase();

      victim.ExpectUntouched();
      EXPECT_EQ(ReadBytes(dir / "VUV_TEMP.TXT"), old);
      const ref::Bytes landed = ReadBytes(dir / "VUV_TEMP.TXT.bak.2");
      if (landed != text_bytes) {
        CountBytesLost(text_bytes.size());
        ADD_FAILURE() << "the text is not whole at the first free name";
      }
      EXPECT_TRUE(fs::is_symlink(dir / "VUV_TEMP.TXT.bak") == (plant != Plant::kHardLink));
      EXPECT_EQ(ListFolder(dir.Path()),
                (std::vector<std::string>{"VUV_TEMP.TXT", "VUV_TEMP.TXT.bak", "VUV_TEMP.TXT.bak.1",
                                          "VUV_TEMP.TXT.bak.2", "dide.dat", "victim"}));
      const std::optional<ui::Message> notice = form1.TakeNotice();
      ASSERT_TRUE(notice.has_value());
      EXPECT_NE(notice->english.find("VUV_TEMP.TXT.bak.2"), std::string::npos) << notice->english;
    }
  }
}

// The old working file the editor could not show whole (an odd last byte)
// is kept as the backup when the user types; the new working file keeps the
// old one's mode, group, access control list and extended attribute.
TEST(BackupNames, TheNewWorkingFileIsWhatTheOneKeptAsBackupWas) {
  constexpr gid_t kUsers = 100;
  TempDir dir;
  const ref::Bytes odd = {0xFF, 0xFE, 'A', 0x00, 'B'};
  const fs::path working = dir / "VUV_TEMP.TXT";
  WriteBytes(working, odd);
  if (geteuid() == 0) {
    ASSERT_EQ(chown(working.c_str(), 0, kUsers), 0);
  }
  chmod(working.c_str(), 0640);
  acl_t acl = acl_from_text("u::rw-,u:nobody:r--,g::r--,m::r--,o::---");
  ASSERT_EQ(acl_set_file(working.c_str(), ACL_TYPE_ACCESS, acl), 0) << strerror(errno);
  acl_free(acl);
  ASSERT_EQ(setxattr(working.c_str(), "user.origin", "kept", 4, 0), 0) << strerror(errno);
  struct stat before {};
  ASSERT_EQ(stat(working.c_str(), &before), 0);

  const std::string acl_before = test::AclText(working);

  test::PlainForm form;
  TForm1 form1(form, ToPath(dir / "dide"));
  form1.FormShow();
  (void)form1.TakeNotice();  // the file was not shown in full
  form.Memo1().Type(u"new ");
  form1.FormClose();
  CountCase();

  EXPECT_EQ(ReadBytes(dir / "VUV_TEMP.TXT.bak"), odd);
  EXPECT_NE(ReadBytes(working), odd);
  struct stat after {
  }, backup{};
  ASSERT_EQ(stat(working.c_str(), &after), 0);
  ASSERT_EQ(stat((dir / "VUV_TEMP.TXT.bak").c_str(), &backup), 0);
  EXPECT_EQ(backup.st_ino, before.st_ino) << "the backup is the old file itself";
  EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(test::AclText(working), acl_before);
  char value[8] = {};
  EXPECT_EQ(getxattr(working.c_str(), "user.origin", value, sizeof value), 4);
  EXPECT_STREQ(value, "kept");
  EXPECT_FALSE(form1.TakeNotice().has_value()) << "the text went where it belongs";
}

}  // namespace
}  // namespace dide::fault

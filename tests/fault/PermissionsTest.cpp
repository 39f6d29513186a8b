// Permissions, locks and odd things at the two files' paths, for both files,
// arising before the show step or between show and close, as root and as the
// unprivileged user "nobody": read-only files, unreadable files, a folder
// without write permission, a folder at the path, a file locked by a writer
// or held by a reader in another process, a dangling symbolic link, a link to
// a folder, a read-only mount of the folder (which binds root too). Each case
// states what the window shows, what each path holds after the close, and
// whether the close was refused because the typed text could be written
// nowhere; nothing else may appear in the folder (no temporary file), and
// nothing of the old content or of the typed text may be lost.

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/TextNotSaved.h"
#include "app/Unit1.h"
#include "tests/fault/Processes.h"
#include "tests/fault/Reliability.h"
#include "tests/fuzz/Reference.h"
#include "tests/support/PlainForm.h"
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

enum class Subject { kWorkingFile, kPlacementFile, kFolder };
enum class Condition {
  kReadOnly,          // no write permission bits at all
  kUnreadable,        // write permission only
  kFolderUnwritable,  // the folder of both files
  kFolderAtPath,
  kLockedByWriter,  // another process holds an exclusive lock
  kOpenByReader,    // another process holds a shared lock
  kDanglingLink,
  kLinkToFolder,
  kReadOnlyMount,  // the folder bound read-only onto itself
};
enum class When { kAtShow, kAtClose };
enum class Users { kBoth, kRoot, kNobody };

enum class Shown { kText, kNothing };        // the editor and the label
enum class Bounds { kFromFile, kDefaults };  // what the window opens at
enum class After {
  kWritten,             // the new content
  kUnchanged,           // whatever was at the path before the close, as it was
  kWrittenThroughLink,  // the link stays, the file it names holds the new content
  kEditorTextInBackup,  // the path as it was; "VUV_TEMP.TXT.bak" holds the new text
  kOldBytesInBackup,    // the old bytes kept as "VUV_TEMP.TXT.bak", the new text at the path
};

struct Expect {
  Shown shown = Shown::kText;
  Bounds bounds = Bounds::kFromFile;
  After working = After::kWritten;
  After placement = After::kWritten;
  // The typed text could be written nowhere: the first close raised the
  // error (the window stays open), the second one with the same text ended.
  bool close_refused = false;
};

struct Case {
  const char* name;
  Subject subject;
  Condition condition;
  When when;
  Users users;
  Expect expect;
};

using enum Subject;
using enum Condition;
using enum When;
using enum Users;
using enum After;

// clang-format off
const Case kCases[] = {
  {"working file read-only", kWorkingFile, kReadOnly, kAtShow, kBoth,
   {.working = kEditorTextInBackup}},
  {"working file read-only", kWorkingFile, kReadOnly, kAtClose, kBoth,
   {.working = kEditorTextInBackup}},
  {"working file unreadable", kWorkingFile, kUnreadable, kAtShow, kNobody,
   {.shown = Shown::kNothing, .working = kOldBytesInBackup}},
  {"working file unreadable", kWorkingFile, kUnreadable, kAtShow, kRoot, {}},
  // Unreadable at close, it cannot be told from a file another program
  // wrote: it is kept under the backup name.
  {"working file unreadable", kWorkingFile, kUnreadable, kAtClose, kNobody,
   {.working = kOldBytesInBackup}},
  {"working file unreadable", kWorkingFile, kUnreadable, kAtClose, kRoot, {}},
  {"folder at the working file's path", kWorkingFile, kFolderAtPath, kAtShow, kBoth,
   {.shown = Shown::kNothing, .working = kEditorTextInBackup}},
  {"folder at the working file's path", kWorkingFile, kFolderAtPath, kAtClose, kBoth,
   {.working = kEditorTextInBackup}},
  // A file another program holds is neither replaced nor moved away from
  // under it, as for a reader.
  {"working file locked by a writer", kWorkingFile, kLockedByWriter, kAtShow, kBoth,
   {.shown = Shown::kNothing, .working = kEditorTextInBackup}},
  {"working file locked by a writer", kWorkingFile, kLockedByWriter, kAtClose, kBoth,
   {.working = kEditorTextInBackup}},
  {"working file open by a reader", kWorkingFile, kOpenByReader, kAtShow, kBoth,
   {.working = kEditorTextInBackup}},
  {"working file open by a reader", kWorkingFile, kOpenByReader, kAtClose, kBoth,
   {.working = kEditorTextInBackup}},
  {"working file a dangling link", kWorkingFile, kDanglingLink, kAtShow, kBoth,
   {.shown = Shown::kNothing, .working = kWrittenThroughLink}},
  {"working file a dangling link", kWorkingFile, kDanglingLink, kAtClose, kBoth,
   {.working = kWrittenThroughLink}},
  {"working file a link to a folder", kWorkingFile, kLinkToFolder, kAtShow, kBoth,
   {.shown = Shown::kNothing, .working = kEditorTextInBackup}},
  {"working file a link to a folder", kWorkingFile, kLinkToFolder, kAtClose, kBoth,
   {.working = kEditorTextInBackup}},

  // A placement file that cannot be rewritten keeps its old bounds, whole.
  {"placement file read-only", kPlacementFile, kReadOnly, kAtShow, kBoth,
   {.placement = kUnchanged}},
  {"placement file read-only", kPlacementFile, kReadOnly, kAtClose, kBoth,
   {.placement = kUnchanged}},
  {"placement file unreadable", kPlacementFile, kUnreadable, kAtShow, kNobody,
   {.bounds = Bounds::kDefaults}},
  {"placement file unreadable", kPlacementFile, kUnreadable, kAtShow, kRoot, {}},
  {"placement file unreadable", kPlacementFile, kUnreadable, kAtClose, kBoth, {}},
  {"folder at the placement file's path", kPlacementFile, kFolderAtPath, kAtShow, kBoth,
   {.bounds = Bounds::kDefaults, .placement = kUnchanged}},
  {"folder at the placement file's path", kPlacementFile, kFolderAtPath, kAtClose, kBoth,
   {.placement = kUnchanged}},
  {"placement file locked by a writer", kPlacementFile, kLockedByWriter, kAtShow, kBoth,
   {.bounds = Bounds::kDefaults, .placement = kUnchanged}},
  {"placement file locked by a writer", kPlacementFile, kLockedByWriter, kAtClose, kBoth,
   {.placement = kUnchanged}},
  {"placement file open by a reader", kPlacementFile, kOpenByReader, kAtShow, kBoth,
   {.placement = kUnchanged}},
  {"placement file open by a reader", kPlacementFile, kOpenByReader, kAtClose, kBoth,
   {.placement = kUnchanged}},
  {"placement file a dangling link", kPlacementFile, kDanglingLink, kAtShow, kBoth,
   {.bounds = Bounds::kDefaults, .placement = kWrittenThroughLink}},
  {"placement file a dangling link", kPlacementFile, kDanglingLink, kAtClose, kBoth,
   {.placement = kWrittenThroughLink}},
  {"placement file a link to a folder", kPlacementFile, kLinkToFolder, kAtShow, kBoth,
   {.bounds = Bounds::kDefaults, .placement = kUnchanged}},
  {"placement file a link to a folder", kPlacementFile, kLinkToFolder, kAtClose, kBoth,
   {.placement = kUnchanged}},

  {"folder without write permission", kFolder, kFolderUnwritable, kAtShow, kNobody,
   {.working = kUnchanged, .placement = kUnchanged, .close_refused = true}},
  {"folder without write permission", kFolder, kFolderUnwritable, kAtShow, kRoot, {}},
  {"folder without write permission", kFolder, kFolderUnwritable, kAtClose, kNobody,
   {.working = kUnchanged, .placement = kUnchanged, .close_refused = true}},
  {"folder without write permission", kFolder, kFolderUnwritable, kAtClose, kRoot, {}},
  {"folder mounted read-only", kFolder, kReadOnlyMount, kAtShow, kRoot,
   {.working = kUnchanged, .placement = kUnchanged, .close_refused = true}},
  {"folder mounted read-only", kFolder, kReadOnlyMount, kAtClose, kRoot,
   {.working = kUnchanged, .placement = kUnchanged, .close_refused = true}},
};
// clang-format on

// How the child ends when its first close was refused.
constexpr int kSecondCloseEnded = 3;
constexpr int kSecondCloseRefused = 4;

const std::u16string kOldText = u"old text\r\n";
// Without a mark, so that it reads as ANSI (a save in ANSI adds the UTF-8
// mark here, and that would read as UTF-8).
const ref::Bytes kOldWorking = ref::Encode(TextEncoding::ANSI(), kOldText).bytes;
const ref::Bounds kOldBounds{10, 20, 300, 200};
const ref::Bounds kNewBounds{11, 22, 333, 244};
const ref::Bounds kDefaultBounds{};

// What is at a path, to tell later whether it is still as it was.
struct Entry {
  fs::file_type type = fs::file_type::not_found;
  fs::perms perms = fs::perms::none;
  ref::Bytes bytes;
  fs::path link_target;
  std::vector<std::string> folder;
  friend bool operator==(const Entry&, const Entry&) = default;
};

// The bytes of a regular file (links followed), or nothing.
std::optional<ref::Bytes> Contents(const fs::path& path) {
  if (!fs::is_regular_file(path))
    return std::nullopt;
  return ReadBytes(path);
}

Entry EntryAt(const fs::path& path) {
  Entry entry;
  const fs::file_status status = fs::symlink_status(path);
  entry.type = status.type();
  entry.perms = status.permissions();
  if (entry.type == fs::file_type::regular)
    entry.bytes = ReadBytes(path);
  if (entry.type == fs::file_type::symlink)
    entry.link_target = fs::read_symlink(path);
  if (entry.type == fs::file_type::directory)
    entry.folder = ListFolder(path);
  return entry;
}

// What the child saw after the show step.
struct ShownState {
  std::u16string text;
  std::u16string label;
  ref::Bounds bounds;
};

std::string ToUtf8(const std::u16string& text) {
  const ref::Bytes bytes = ref::EncodeUtf8(text);
  return std::string(bytes.begin(), bytes.end());
}

std::u16string FromUtf8(const std::string& text) {
  return ref::DecodeUtf8(ref::Bytes(text.begin(), text.end())).value_or(u"(not UTF-8)");
}

class Scenario {
 public:
  Scenario(const Case& c, bool nobody) : case_(c), nobody_(nobody), app_(dir_ / "app") {
    fs::permissions(dir_.Path(), fs::perms::all);
    fs::create_directory(app_);
    fs::permissions(app_, fs::perms::all);
    WriteBytes(Working(), kOldWorking);
    WriteBytes(Placement(), ref::PlacementFileFor(kOldBounds));
    fs::permissions(Working(), fs::perms(0666));
    fs::permissions(Placement(), fs::perms(0666));
  }

  void Run() {
    if (case_.when == kAtShow)
      Apply();
    Child child(
        [this](Channel& channel) {
          test::PlainForm form;
          TForm1 form1(form, ToPath(app_ / "dide"));
          form1.FormShow();
          channel.Send(ToUtf8(form.Memo1().Text()));
          channel.Send(ToUtf8(form.StatusBar1().SimpleText()));
          channel.Send(std::to_string(form.Left()) + " " + std::to_string(form.Top()) + " " +
                       std::to_string(form.Width()) + " " + std::to_string(form.Height()));
          channel.Receive();  // the test may change things now
          form.Memo1().Type(form.Memo1().Text() + u"+");
          form.SetLeft(kNewBounds.left);
          form.SetTop(kNewBounds.top);
          form.SetWidth(kNewBounds.width);
          form.SetHeight(kNewBounds.height);
          try {
            form1.FormClose();
            return 0;
          } catch (const TextNotSaved&) {
          }
          try {
            form1.FormClose();
            return kSecondCloseEnded;
          } catch (const TextNotSaved&) {
            return kSecondCloseRefused;
          }
        },
        nobody_);
    shown_.text = FromUtf8(child.Link().Receive());
    shown_.label = FromUtf8(child.Link().Receive());
    std::sscanf(child.Link().Receive().c_str(), "%d %d %d %d", &shown_.bounds.left,
                &shown_.bounds.top, &shown_.bounds.width, &shown_.bounds.height);
    if (case_.when == kAtClose)
      Apply();
    working_before_ = EntryAt(Working());
    placement_before_ = EntryAt(Placement());
    child.Link().Send("close");
    const ChildEnd end = child.Wait();
    lock_.reset();
    if (mounted_)
      umount2(app_.c_str(), MNT_DETACH);
    mounted_ = false;
    fs::permissions(app_, fs::perms::all);
    if (!end.exited)
      CountCrash();
    const int expected = case_.expect.close_refused ? kSecondCloseEnded : 0;
    ASSERT_TRUE(end.exited && end.code == expected)
        << "the child ended with " << (end.exited ? end.code : -end.signal) << ", not " << expected;
    CountCase();
  }

  void Check() {
    const Expect& expect = case_.expect;
    if (expect.shown == Shown::kText) {
      EXPECT_EQ(ToUtf8(shown_.text), ToUtf8(kOldText));
      EXPECT_EQ(ToUtf8(shown_.label), "[ANSI]");
    } else {
      EXPECT_EQ(ToUtf8(shown_.text), "");
      EXPECT_EQ(ToUtf8(shown_.label), "");
    }
    EXPECT_EQ(shown_.bounds, expect.bounds == Bounds::kFromFile ? kOldBounds : kDefaultBounds);

    const std::u16string typed = (expect.shown == Shown::kText ? kOldText : u"") + u"+";
    std::set<std::string> names = {"VUV_TEMP.TXT", "dide.dat"};
    CheckAfter(Working(), expect.working, working_before_, ref::WorkingFileFor(nullptr, typed),
               names);
    CheckAfter(Placement(), expect.placement, placement_before_, ref::PlacementFileFor(kNewBounds),
               names);
    for (const char* extra : {"nowhere", "elsewhere"}) {
      if (fs::exists(fs::symlink_status(app_ / extra)))
        names.insert(extra);
    }
    const std::vector<std::string> listed = ListFolder(app_);
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), names);
    // The old text is somewhere unless it was rightly replaced.
    if (expect.working != kWritten && expect.working != kWrittenThroughLink &&
        !HoldsOldText(Working()) && !HoldsOldText(app_ / "VUV_TEMP.TXT.bak") &&
        working_before_.bytes == kOldWorking) {
      CountBytesLost(kOldWorking.size());
    }
  }

 private:
  fs::path Working() const { return app_ / "VUV_TEMP.TXT"; }
  fs::path Placement() const { return app_ / "dide.dat"; }
  fs::path Subject() const { return case_.subject == kPlacementFile ? Placement() : Working(); }

  static bool HoldsOldText(const fs::path& path) { return Contents(path) == kOldWorking; }

  void Apply() {
    const fs::path path = Subject();
    switch (case_.condition) {
      case kReadOnly:
        fs::permissions(path, fs::perms(0444));
        break;
      case kUnreadable:
        fs::permissions(path, fs::perms(0222));
        break;
      case kFolderUnwritable:
        fs::permissions(app_, fs::perms(0555));
        break;
      case kReadOnlyMount:
        ASSERT_EQ(mount(app_.c_str(), app_.c_str(), nullptr, MS_BIND, nullptr), 0);
        mounted_ = true;
        ASSERT_EQ(mount(nullptr, app_.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr),
                  0);
        break;
      case kFolderAtPath:
        fs::remove(path);
        fs::create_directory(path);
        WriteBytes(path / "inside", {'i'});
        break;
      case kLockedByWriter:
        lock_.emplace(path, LOCK_EX);
        break;
      case kOpenByReader:
        lock_.emplace(path, LOCK_SH);
        break;
      case kDanglingLink:
        fs::remove(path);
        fs::create_symlink("nowhere", path);
        break;
      case kLinkToFolder:
        fs::remove(path);
        fs::create_directory(app_ / "elsewhere");
        WriteBytes(app_ / "elsewhere" / "inside", {'i'});
        fs::create_symlink("elsewhere", path);
        break;
    }
  }

  void CheckAfter(const fs::path& path, After after, const Entry& before, const ref::Bytes& written,
                  std::set<std::string>& names) {
    SCOPED_TRACE(path.filename().string());
    const fs::path backup = app_ / "VUV_TEMP.TXT.bak";
    switch (after) {
      case kWritten:
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
        EXPECT_EQ(Contents(path), written);
        break;
      case kUnchanged:
        EXPECT_EQ(EntryAt(path), before);
        break;
      case kWrittenThroughLink:
        EXPECT_EQ(EntryAt(path), before);
        EXPECT_EQ(Contents(path), written);  // through the link
        break;
      case kEditorTextInBackup:
        EXPECT_EQ(EntryAt(path), before);
        EXPECT_EQ(Contents(backup), written);
        names.insert(backup.filename().string());
        break;
      case kOldBytesInBackup:
        EXPECT_EQ(Contents(backup), kOldWorking);
        EXPECT_EQ(Contents(path), written);
        names.insert(backup.filename().string());
        break;
    }
  }

  const Case& case_;
  const bool nobody_;
  TempDir dir_;
  fs::path app_;
  std::optional<LockHolder> lock_;
  bool mounted_ = false;
  ShownState shown_;
  Entry working_before_;
  Entry placement_before_;
};

void RunCases(bool nobody) {
  for (const Case& c : kCases) {
    if (c.users == (nobody ? kRoot : kNobody))
      continue;
    SCOPED_TRACE(std::string(c.name) + (c.when == kAtShow ? " at show" : " at close") +
                 (nobody ? ", as nobody" : ", as root"));
    Scenario scenario(c, nobody);
    scenario.Run();
    if (!testing::Test::HasFatalFailure())
      scenario.Check();
  }
}

TEST(Permissions, AsRoot) {
  if (geteuid() != 0)
    GTEST_SKIP() << "the suite does not run as root";
  RunCases(false);
}

// Run by root, the cases become "nobody"; run by anyone else, they run as
// that user, whom the permissions bind the same way.
TEST(Permissions, AsAnUnprivilegedUser) {
  RunCases(true);
}

}  // namespace
}  // namespace dide::fault

// A save killed at any moment: a child process saves a large text over the
// target (through the file service itself, through the line list, or the
// whole close step with both files) and is killed with SIGKILL after a random
// delay spread over the whole save (writing, flushing, renaming). After each
// kill the target holds exactly its old bytes or exactly the new ones, never
// a mix or a cut; and once the next save has run no temporary file is left
// beside it.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/Unit1.h"
#include "sys/Files.h"
#include "tests/fault/KillTexts.h"
#include "tests/fault/Processes.h"
#include "tests/fault/Reliability.h"
#include "tests/fault/Sanitizers.h"
#include "tests/fuzz/Reference.h"
#include "tests/support/PlainForm.h"
#include "tests/support/ReadWholeFile.h"
#include "tests/unit/SaveBytes.h"
#include "tests/unit/TempDir.h"
#include "text/Lines.h"

namespace dide::fault {
namespace {

namespace ref = reference;
using test::ListFolder;
using test::ReadBytes;
using test::TempDir;
using test::ToPath;
using Clock = std::chrono::steady_clock;

constexpr int kKillRuns = 200;
constexpr int kCloseKillRuns = 60;
constexpr int kInPlaceKillRuns = 60;
constexpr int kBackupKillRuns = 40;  // for each of the two ways a backup is made
// Large enough that a save takes a while; smaller under the sanitizers,
// where each save costs many times more.
constexpr std::size_t kLargeText = kUnderAsan ? 256u << 10 : 3u << 20;

enum class Way { kFileService, kLineList };

// Saves `text` as UTF-8 with its mark to `target`, one way or the other.
int Save(Way way, const sys::Path& target, const std::u16string& text) {
  if (way == Way::kFileService) {
    const ref::Bytes body = ref::EncodeUtf8(text);
    const ref::Bytes mark = ref::ToBytes(TextEncoding::UTF8().Mark());
    return test::SaveBytes(target, {ref::AsSpan(mark), ref::AsSpan(body)}).IsOk() ? 0 : 1;
  }
  test::PlainControl control;
  control.Type(text);
  return Lines(control).SaveToFile(target, TextEncoding::UTF8()).IsOk() ? 0 : 1;
}

// Saves `text` to `target` with the file service, keeping the old file as
// `backup`.
int SaveKeepingOld(const sys::Path& target, const std::u16string& text, const sys::Path& backup) {
  const ref::Bytes body = ref::EncodeUtf8(text);
  const ref::Bytes mark = ref::ToBytes(TextEncoding::UTF8().Mark());
  return test::SaveBytes(target, {ref::AsSpan(mark), ref::AsSpan(body)},
                         sys::SaveOptions::KeepingOldAs(backup))
                 .IsOk()
             ? 0
             : 1;
}

// Starts a child that saves `text`, and returns once it is about to begin.
std::unique_ptr<Child> StartSave(Way way, const sys::Path& target, const std::u16string& text,
                                 const sys::Path* backup = nullptr) {
  auto child = std::make_unique<Child>([&](Channel& channel) {
    channel.Send("saving");
    return backup ? SaveKeepingOld(target, text, *backup) : Save(way, target, text);
  });
  EXPECT_EQ(child->Link().Receive(), "saving");
  return child;
}

// How long one undisturbed save takes here, in microseconds: the kills are
// spread over a little more than that.
long MeasureSave(Way way, const sys::Path& target, const std::u16string& text,
                 const sys::Path* backup = nullptr) {
  long longest = 0;
  for (int i = 0; i < 3; ++i) {
    if (backup)
      (void)sys::RemoveFile(*backup);
    std::unique_ptr<Child> child = StartSave(way, target, text, backup);
    const Clock::time_point start = Clock::now();
    const ChildEnd end = child->Wait();
    EXPECT_TRUE(end.exited && end.code == 0);
    longest = std::max<long>(
        longest,
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count());
  }
  return std::max(longest, 1000L);
}

// Kills the child after `delay_us` and counts the run.
void KillAfter(Child& child, long delay_us) {
  std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
  child.Kill(SIGKILL);
  const ChildEnd end = child.Wait();
  CountKillRun();
  if (!end.exited && end.signal != SIGKILL)
    CountCrash();
}

// Which of the two contents `now` is: the new one makes it the one held.
// False, the test failed and the loss counted, when it is neither.
bool OldOrNew(const ref::Bytes& now, const ref::Bytes (&bytes)[2], int next, int& held,
              int (&outcomes)[2], int run) {
  if (now == bytes[next]) {
    ++outcomes[1];
    held = next;
    return true;
  }
  if (now == bytes[held]) {
    ++outcomes[0];
    return true;
  }
  CountBytesLost(bytes[held].size());
  ADD_FAILURE() << "run " << run << ": " << now.size()
                << " bytes that are neither the old nor the new content";
  return false;
}

TEST(KillDuringSave, TheTargetHoldsTheOldOrTheNewBytesAndNoLeftoverAfterTheNextSave) {
  TempDir dir;
  const auto target = dir / "VUV_TEMP.TXT";
  const std::u16string texts[2] = {LargeText(kLargeText, u'x'),
                                   LargeText(kLargeText * 2 / 3, u'y')};
  const ref::Bytes bytes[2] = {ref::FileBytes(TextEncoding::UTF8(), texts[0]),
                               ref::FileBytes(TextEncoding::UTF8(), texts[1])};
  ASSERT_EQ(Save(Way::kFileService, ToPath(target), texts[0]), 0);

  std::mt19937 random(std::random_device{}());
  int held = 0;              // which text the target holds
  int outcomes[2] = {0, 0};  // kills that left the old bytes, the new bytes
  for (const Way way : {Way::kFileService, Way::kLineList}) {
    const long save_us = MeasureSave(way, ToPath(target), texts[held]);
    std::uniform_int_distribution<long> delay_us(0, save_us * 5 / 4);
    for (int run = 0; run < kKillRuns / 2; ++run) {
      const int next = 1 - held;
      std::unique_ptr<Child> child = StartSave(way, ToPath(target), texts[next]);
      KillAfter(*child, delay_us(random));
      if (!OldOrNew(ReadBytes(target), bytes, next, held, outcomes, run))
        return;
      // A killed save may leave its temporary file, and nothing else.
      for (const std::string& name : ListFolder(dir.Path()))
        ASSERT_TRUE(name == "VUV_TEMP.TXT" || test::IsSaveFileOf(name, "VUV_TEMP.TXT")) << name;

      // The next save that runs to its end removes it.
      ASSERT_EQ(Save(way, ToPath(target), texts[held]), 0);
      ASSERT_EQ(ListFolder(dir.Path()), std::vector<std::string>{"VUV_TEMP.TXT"});
      ASSERT_EQ(ReadBytes(target), bytes[held]);
    }
  }
  // The delays reached both sides of the rename; otherwise the runs proved
  // less than they claim.
  EXPECT_GT(outcomes[0], 0) << "no kill landed before the rename";
  EXPECT_GT(outcomes[1], 0) << "no kill landed after the rename";
  std::printf("kill during save: %d runs, %d left the old bytes, %d the new\n", kKillRuns,
              outcomes[0], outcomes[1]);
}

// A file with another hard link is written in place: killed at any moment,
// the next load finds the whole old or the whole new text under both names,
// and once the next save has run nothing is left beside them.
TEST(KillDuringSave, AHardLinkedFileWrittenInPlaceLoadsOldOrNewUnderBothNames) {
  TempDir dir;
  const auto target = dir / "VUV_TEMP.TXT";
  std::filesystem::create_directory(dir / "elsewhere");
  const auto other = dir / "elsewhere" / "link";
  const std::u16string texts[2] = {LargeText(kLargeText, u'h'), LargeText(kLargeText / 2, u'l')};
  const ref::Bytes bytes[2] = {ref::FileBytes(TextEncoding::UTF8(), texts[0]),
                               ref::FileBytes(TextEncoding::UTF8(), texts[1])};
  ASSERT_EQ(Save(Way::kFileService, ToPath(target), texts[0]), 0);
  std::filesystem::create_hard_link(target, other);

  std::mt19937 random(std::random_device{}());
  int held = 0;
  int outcomes[2] = {0, 0};
  int finished_by_the_load = 0;  // kills after the whole new text was kept beside the file
  const long save_us = MeasureSave(Way::kFileService, ToPath(target), texts[held]);
  std::uniform_int_distribution<long> delay_us(0, save_us * 5 / 4);
  for (int run = 0; run < kInPlaceKillRuns; ++run) {
    const int next = 1 - held;
    std::unique_ptr<Child> child = StartSave(Way::kFileService, ToPath(target), texts[next]);
    KillAfter(*child, delay_us(random));

    // What a kill leaves: the target and its own files, nothing else.
    for (const std::string& name : ListFolder(dir.Path())) {
      const bool whole_new_kept = test::IsSaveFileOf(name, "VUV_TEMP.TXT", ".new");
      ASSERT_TRUE(name == "VUV_TEMP.TXT" || name == "elsewhere" ||
                  test::IsSaveFileOf(name, "VUV_TEMP.TXT") || whole_new_kept)
          << name;
      finished_by_the_load += whole_new_kept ? 1 : 0;
    }
    ByteBuffer loaded;
    ASSERT_TRUE(test::ReadWholeFile(ToPath(target), loaded).IsOk());
    const ref::Bytes now(reinterpret_cast<const unsigned char*>(loaded.Data()),
                         reinterpret_cast<const unsigned char*>(loaded.Data()) + loaded.Size());
    if (!OldOrNew(now, bytes, next, held, outcomes, run))
      return;
    ASSERT_EQ(ReadBytes(other), now) << "run " << run;
    ASSERT_EQ(std::filesystem::hard_link_count(target), 2u);

    ASSERT_EQ(Save(Way::kFileService, ToPath(target), texts[held]), 0);
    ASSERT_EQ(ListFolder(dir.Path()), (std::vector<std::string>{"VUV_TEMP.TXT", "elsewhere"}));
    ASSERT_EQ(ReadBytes(other), bytes[held]);
  }
  EXPECT_GT(outcomes[0], 0) << "no kill landed before the text was whole beside the file";
  EXPECT_GT(outcomes[1], 0) << "no kill landed after it";
  std::printf(
      "kill during an in-place save: %d runs, %d left the old text, %d the new (%d of them "
      "finished by the next load)\n",
      kInPlaceKillRuns, outcomes[0], outcomes[1], finished_by_the_load);
}

// What the load finds at `path` (an in-place write cut short is finished).
ref::Bytes Load(const std::filesystem::path& path) {
  ByteBuffer loaded;
  EXPECT_TRUE(test::ReadWholeFile(ToPath(path), loaded).IsOk()) << path;
  return ref::Bytes(reinterpret_cast<const unsigned char*>(loaded.Data()),
                    reinterpret_cast<const unsigned char*>(loaded.Data()) + loaded.Size());
}

// A save that keeps the old file as a backup, killed at any moment, with a
// file of one link (the backup is a second link to the old file) and with a
// hard-linked one (the backup is a copy, the file is written in place): the
// old bytes are always whole in the file or in the backup, the file holds
// the whole old or the whole new text, and the backup, where there is one,
// the whole old bytes.
TEST(KillDuringSave, AnOldFileKeptAsBackupIsWholeInTheFileOrTheBackup) {
  for (const bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "hard-linked" : "one link");
    TempDir dir;
    const auto target = dir / "VUV_TEMP.TXT";
    const auto backup = dir / "VUV_TEMP.TXT.bak";
    const sys::Path backup_path = ToPath(backup);
    std::filesystem::create_directory(dir / "elsewhere");
    const std::u16string texts[2] = {LargeText(kLargeText, u'b'),
                                     LargeText(kLargeText * 2 / 3, u'k')};
    const ref::Bytes bytes[2] = {ref::FileBytes(TextEncoding::UTF8(), texts[0]),
                                 ref::FileBytes(TextEncoding::UTF8(), texts[1])};
    ASSERT_EQ(Save(Way::kFileService, ToPath(target), texts[0]), 0);
    if (linked)
      std::filesystem::create_hard_link(target, dir / "elsewhere" / "link");
    const std::vector<std::string> names = {"VUV_TEMP.TXT", "elsewhere"};

    std::mt19937 random(std::random_device{}());
    int held = 0;
    int outcomes[2] = {0, 0};
    const long save_us = MeasureSave(Way::kFileService, ToPath(target), texts[held], &backup_path);
    held = 0;
    ASSERT_EQ(Save(Way::kFileService, ToPath(target), texts[held]), 0);
    std::filesystem::remove(backup);
    std::uniform_int_distribution<long> delay_us(0, save_us * 5 / 4);
    for (int run = 0; run < kBackupKillRuns; ++run) {
      const int next = 1 - held;
      const int old = held;
      std::unique_ptr<Child> child =
          StartSave(Way::kFileService, ToPath(target), texts[next], &backup_path);
      KillAfter(*child, delay_us(random));

      for (const std::string& name : ListFolder(dir.Path())) {
        ASSERT_TRUE(name == "VUV_TEMP.TXT" || name == "VUV_TEMP.TXT.bak" || name == "elsewhere" ||
                    test::IsSaveFileOf(name, "VUV_TEMP.TXT") ||
                    test::IsSaveFileOf(name, "VUV_TEMP.TXT", ".new"))
            << name;
      }
      if (!OldOrNew(Load(target), bytes, next, held, outcomes, run))
        return;
      const bool backed_up = std::filesystem::exists(backup);
      if (backed_up) {
        ASSERT_EQ(ReadBytes(backup), bytes[old]) << "run " << run << ": a cut backup";
      } else if (held == next) {
        CountBytesLost(bytes[old].size());
        FAIL() << "run " << run << ": the new text is in place and the old bytes are gone";
      }
      if (linked) {
        ASSERT_EQ(ReadBytes(dir / "elsewhere" / "link"), bytes[held]) << "run " << run;
      }

      // The next save removes what the killed one left.
      std::filesystem::remove(backup);
      ASSERT_EQ(Save(Way::kFileService, ToPath(target), texts[held]), 0);
      ASSERT_EQ(ListFolder(dir.Path()), names);
    }
    EXPECT_GT(outcomes[0], 0) << "no kill landed before the new text was in place";
    EXPECT_GT(outcomes[1], 0) << "no kill landed after it";
    std::printf(
        "kill during a save keeping a backup (%s): %d runs, %d left the old text, %d the "
        "new\n",
        linked ? "hard-linked" : "one link", kBackupKillRuns, outcomes[0], outcomes[1]);
  }
}

// The whole close step killed: both files, each old or new on its own.
TEST(KillDuringSave, AKilledCloseLeavesEachFileOldOrNew) {
  TempDir dir;
  const sys::Path executable = ToPath(dir / "dide");
  const std::u16string texts[2] = {LargeText(kLargeText * 2 / 3, u'p'),
                                   LargeText(kLargeText / 3, u'q')};
  const ref::Bounds bounds[2] = {{10, 20, 300, 200}, {-8, 0, 1936, 1056}};
  auto working = [&](int i) { return ref::FileBytes(TextEncoding::UTF8(), texts[i]); };
  auto placement = [&](int i) { return ref::PlacementFileFor(bounds[i]); };
  const ref::Bytes working_bytes[2] = {working(0), working(1)};
  const ref::Bytes placement_bytes[2] = {placement(0), placement(1)};

  // One close as the user's session would do it: show, type, close.
  auto close_with = [&](int i) {
    test::PlainForm form;
    TForm1 form1(form, executable);
    form1.FormShow();
    form.Memo1().Type(texts[i]);
    form.SetLeft(bounds[i].left);
    form.SetTop(bounds[i].top);
    form.SetWidth(bounds[i].width);
    form.SetHeight(bounds[i].height);
    form1.FormClose();
  };
  test::WriteBytes(dir / "VUV_TEMP.TXT", working_bytes[0]);
  test::WriteBytes(dir / "dide.dat", placement_bytes[0]);

  long close_us = 1000;
  {
    const Clock::time_point start = Clock::now();
    Child child([&](Channel&) {
      close_with(0);
      return 0;
    });
    child.Wait();
    close_us = std::max<long>(
        close_us,
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count());
  }
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<long> delay_us(0, close_us * 5 / 4);
  int working_held = 0;
  int placement_held = 0;
  for (int run = 0; run < kCloseKillRuns; ++run) {
    const int next = 1 - working_held;
    Child child([&](Channel& channel) {
      channel.Send("closing");
      close_with(next);
      return 0;
    });
    ASSERT_EQ(child.Link().Receive(), "closing");
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    child.Kill(SIGKILL);
    const ChildEnd end = child.Wait();
    CountKillRun();
    if (!end.exited && end.signal != SIGKILL)
      CountCrash();

    const ref::Bytes now_working = ReadBytes(dir / "VUV_TEMP.TXT");
    const ref::Bytes now_placement = ReadBytes(dir / "dide.dat");
    if (now_working == working_bytes[next]) {
      working_held = next;
    } else if (now_working != working_bytes[working_held]) {
      CountBytesLost(working_bytes[working_held].size());
      ADD_FAILURE() << "run " << run << ": the working file holds neither text";
      return;
    }
    if (now_placement == placement_bytes[next]) {
      placement_held = next;
    } else if (now_placement != placement_bytes[placement_held]) {
      CountBytesLost(placement_bytes[placement_held].size());
      ADD_FAILURE() << "run " << run << ": the placement file holds neither set of bounds";
      return;
    }
    // The two files are saved one after the other: the working file is never
    // newer than the placement file.
    EXPECT_FALSE(working_held == next && placement_held != next) << "run " << run;
    // Bring both files to the same state for the next run. The killed
    // window's journal (its own tests are elsewhere) would bring its text
    // back at the next show step: it goes first.
    for (const std::string& name : ListFolder(dir.Path())) {
      if (name.starts_with("VUV_TEMP.TXT.unsaved"))
        std::filesystem::remove(dir / name);
    }
    close_with(working_held);
    placement_held = working_held;
    ASSERT_EQ(ListFolder(dir.Path()), (std::vector<std::string>{"VUV_TEMP.TXT", "dide.dat"}));
  }
}

}  // namespace
}  // namespace dide::fault

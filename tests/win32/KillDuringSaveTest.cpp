// A save killed at any moment, in the Windows build: a child process
// (kill_saver.exe) saves a large text over the target on the real file
// system, through the file service itself, through the line list, or as the
// whole close step with both files, and is ended with TerminateProcess after
// a random delay spread over the whole save (writing, flushing, replacing).
// After each kill the target holds exactly its old bytes or exactly the new
// ones, never a mix or a cut; and once the next save has run, no temporary
// file is left beside it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "tests/fault/Reliability.h"
#include "tests/win32/KilledSaves.h"
#include "tests/win32/SaverProcess.h"
#include "tests/win32/WinTestSupport.h"

namespace dide::wintest {
namespace {

using fault::CountBytesLost;
using fault::CountCrash;
using fault::CountKillRun;

constexpr int kRunsPerWay = 80;
constexpr int kCloseRuns = 50;
constexpr int kBackupRuns = 40;

// A save's temporary file is named after its target: "<target>.~<16 hex digits>.tmp".
bool IsTemporaryOf(const std::wstring& name, const std::wstring& target) {
  const std::wstring head = target + L".~";
  const std::wstring tail = L".tmp";
  if (name.size() != head.size() + 16 + tail.size() || name.compare(0, head.size(), head) != 0 ||
      name.compare(name.size() - tail.size(), tail.size(), tail) != 0) {
    return false;
  }
  const std::wstring digits = name.substr(head.size(), 16);
  return std::all_of(digits.begin(), digits.end(), [](wchar_t c) {
    return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f');
  });
}

// The temporaries of `target` in the folder; fails the test for any name
// that is neither one of `targets` nor a temporary of one.
std::vector<std::wstring> TemporariesOf(const TempFolder& dir, const std::wstring& target,
                                        const std::vector<std::wstring>& targets) {
  std::vector<std::wstring> found;
  for (const std::wstring& name : dir.Names()) {
    // A killed window's journal is no save's.
    const bool known = name.starts_with(L"VUV_TEMP.TXT.unsaved") ||
                       std::any_of(targets.begin(), targets.end(), [&](const std::wstring& t) {
                         return name == t || IsTemporaryOf(name, t);
                       });
    EXPECT_TRUE(known) << "a save left " << Narrow(name) << " beside its target";
    if (IsTemporaryOf(name, target))
      found.push_back(name);
  }
  return found;
}

// For a failure: a file that should hold one of two contents.
std::string WhatIsAt(const std::wstring& path, const Bytes& bytes) {
  return Exists(path) ? "holds " + std::to_string(bytes.size()) + " bytes" : "is missing";
}

// How one child ended after the kill.
struct Ends {
  int killed = 0;    // by the kill
  int finished = 0;  // on its own, its save done, before the kill came
};

// Fails the test for a child that ended in another way than by the kill or
// by its save's end: a crash.
void CountEnd(DWORD code, Ends& ends, int run) {
  if (code == kKilledExitCode) {
    ++ends.killed;
    CountKillRun();
  } else if (code == 0) {
    ++ends.finished;
  } else {
    CountCrash();
    ADD_FAILURE() << "run " << run << ": the saver ended with code " << code;
  }
}

// How long an undisturbed save takes here, the median of five, in
// microseconds: the kills are spread over a little more than that. Leaves
// text `held` in place.
double TypicalSave(SaveWay way, const TempFolder& dir, int& held) {
  std::vector<double> taken;
  for (int i = 0; i < 5; ++i) {
    const int next = 1 - held;
    SaverProcess saver(way, dir.Path(), next);
    taken.push_back(saver.MicrosecondsToSave());
    EXPECT_EQ(saver.ExitCode(), 0u);
    held = next;
  }
  std::sort(taken.begin(), taken.end());
  return std::max(taken[taken.size() / 2], 1000.0);
}

// Where in the save the kill landed, as the folder shows it afterwards.
enum Phase { kBeforeTheTemporary, kWriting, kWritten, kRenamed, kPhases };
const char* const kPhaseNames[kPhases] = {"before the temporary file", "while writing",
                                          "written, before the rename", "renamed"};

TEST(KillDuringSave, TheTargetHoldsTheOldOrTheNewBytesAndNoLeftoverAfterTheNextSave) {
  TempFolder dir;
  const std::wstring target = WorkingFileIn(dir.Path());
  std::mt19937 random(std::random_device{}());
  for (const SaveWay way : {SaveWay::kFileService, SaveWay::kLineList}) {
    SCOPED_TRACE(Narrow(NameOf(way)));
    const Bytes bytes[2] = {WorkingBytes(way, 0), WorkingBytes(way, 1)};
    int held = 0;
    ASSERT_TRUE(PreparedSave(way, dir.Path(), held).Run());
    const double save_us = TypicalSave(way, dir, held);
    ASSERT_EQ(ReadBytes(target), bytes[held]);
    std::uniform_real_distribution<double> delay_us(0, save_us * 1.5);

    Ends ends;
    int phases[kPhases] = {};
    for (int run = 0; run < kRunsPerWay; ++run) {
      const int next = 1 - held;
      {
        SaverProcess saver(way, dir.Path(), next);
        ASSERT_TRUE(saver.Ready());
        saver.KillAfter(delay_us(random));
        CountEnd(saver.ExitCode(), ends, run);
      }

      // A killed save may leave its own temporary file, and nothing else.
      const std::vector<std::wstring> temporaries =
          TemporariesOf(dir, L"VUV_TEMP.TXT", {L"VUV_TEMP.TXT"});
      ASSERT_LE(temporaries.size(), 1u) << "run " << run << ": stale temporary files";
      const Bytes now = ReadBytes(target);
      if (now == bytes[next]) {
        ++phases[kRenamed];
        held = next;
      } else if (now == bytes[held]) {
        if (temporaries.empty())
          ++phases[kBeforeTheTemporary];
        else if (ReadBytes(dir / temporaries[0]).size() < bytes[next].size())
          ++phases[kWriting];
        else
          ++phases[kWritten];
      } else {
        CountBytesLost(bytes[held].size());
        FAIL() << "run " << run << ": the target " << WhatIsAt(target, now) << ", neither the old ("
               << bytes[held].size() << ") nor the new (" << bytes[next].size() << ")";
      }

      // The next save that runs to its end leaves nothing beside the target.
      ASSERT_TRUE(PreparedSave(way, dir.Path(), held).Run()) << "run " << run;
      ASSERT_EQ(dir.Names(), std::vector<std::wstring>{L"VUV_TEMP.TXT"}) << "run " << run;
      ASSERT_EQ(ReadBytes(target), bytes[held]) << "run " << run;
    }
    std::printf("%s: %d runs over %.0f us, %d killed, %d ended before the kill;",
                Narrow(NameOf(way)).c_str(), kRunsPerWay, save_us, ends.killed, ends.finished);
    for (int phase = 0; phase < kPhases; ++phase)
      std::printf(" %s %d%s", kPhaseNames[phase], phases[phase], phase + 1 < kPhases ? "," : "\n");
    // The kills reached both sides of the rename; otherwise the runs proved
    // less than they claim. (The text goes to the disk in one WriteFile,
    // which is over quickly: a kill seldom lands inside it, and none is
    // required to.)
    EXPECT_GT(phases[kBeforeTheTemporary] + phases[kWriting] + phases[kWritten], 0)
        << "no kill landed before the rename";
    EXPECT_GT(phases[kRenamed], 0) << "no kill landed after the rename";
    EXPECT_GE(ends.killed, kRunsPerWay / 4) << "most saves ended before their kill";
  }
}

// A save that keeps the old file as "VUV_TEMP.TXT.bak", killed: the old
// bytes are whole in the target or in the backup, the target holds the old
// or the new text, and the backup, where there is one, the old bytes.
TEST(KillDuringSave, AnOldFileKeptAsBackupIsWholeInTheFileOrTheBackup) {
  TempFolder dir;
  const std::wstring target = WorkingFileIn(dir.Path());
  const std::wstring backup = BackupFileIn(dir.Path());
  const Bytes bytes[2] = {WorkingBytes(SaveWay::kKeepingOld, 0),
                          WorkingBytes(SaveWay::kKeepingOld, 1)};
  int held = 0;
  ASSERT_TRUE(PreparedSave(SaveWay::kFileService, dir.Path(), held).Run());
  const double save_us = TypicalSave(SaveWay::kFileService, dir, held);
  std::mt19937 random(std::random_device{}());
  std::uniform_real_distribution<double> delay_us(0, save_us * 1.5);
  Ends ends;
  int outcomes[2] = {};  // kills that left the old text in place, the new
  for (int run = 0; run < kBackupRuns; ++run) {
    const int next = 1 - held;
    {
      SaverProcess saver(SaveWay::kKeepingOld, dir.Path(), next);
      ASSERT_TRUE(saver.Ready());
      saver.KillAfter(delay_us(random));
      CountEnd(saver.ExitCode(), ends, run);
    }
    (void)TemporariesOf(dir, L"VUV_TEMP.TXT", {L"VUV_TEMP.TXT", L"VUV_TEMP.TXT.bak"});
    const Bytes now = ReadBytes(target);
    const int old = held;
    if (now == bytes[next]) {
      held = next;
    } else if (now != bytes[held]) {
      CountBytesLost(bytes[held].size());
      FAIL() << "run " << run << ": the target " << WhatIsAt(target, now)
             << ", neither the old nor the new text";
    }
    ++outcomes[held == next ? 1 : 0];
    if (Exists(backup)) {
      ASSERT_EQ(ReadBytes(backup), bytes[old]) << "run " << run << ": a cut backup";
    } else if (held == next) {
      CountBytesLost(bytes[old].size());
      FAIL() << "run " << run << ": the new text is in place and the old bytes are gone";
    }

    ASSERT_TRUE(!Exists(backup) || DeleteFileW(backup.c_str()));
    ASSERT_TRUE(PreparedSave(SaveWay::kFileService, dir.Path(), held).Run()) << "run " << run;
    ASSERT_EQ(dir.Names(), std::vector<std::wstring>{L"VUV_TEMP.TXT"}) << "run " << run;
  }
  std::printf(
      "keeping the old file: %d runs over %.0f us, %d killed, %d ended before the kill; %d "
      "left the old text in place, %d the new\n",
      kBackupRuns, save_us, ends.killed, ends.finished, outcomes[0], outcomes[1]);
  EXPECT_GT(outcomes[0], 0) << "no kill landed before the new text was in place";
  EXPECT_GT(outcomes[1], 0) << "no kill landed after it";
}

// The whole close step killed: both files, each old or new on its own.
TEST(KillDuringSave, AKilledCloseLeavesEachFileOldOrNew) {
  TempFolder dir;
  const std::wstring working = WorkingFileIn(dir.Path());
  const std::wstring placement = PlacementFileIn(dir.Path());
  const std::vector<std::wstring> targets = {L"VUV_TEMP.TXT", L"dide.dat"};
  const Bytes working_bytes[2] = {WorkingBytes(SaveWay::kClose, 0),
                                  WorkingBytes(SaveWay::kClose, 1)};
  const Bytes placement_bytes[2] = {PlacementBytes(0), PlacementBytes(1)};
  WriteBytes(working, working_bytes[0]);
  WriteBytes(placement, placement_bytes[0]);

  int held = 0;
  const double close_us = TypicalSave(SaveWay::kClose, dir, held);
  ASSERT_EQ(ReadBytes(working), working_bytes[held]);
  ASSERT_EQ(ReadBytes(placement), placement_bytes[held]);
  std::mt19937 random(std::random_device{}());
  std::uniform_real_distribution<double> delay_us(0, close_us * 1.5);

  Ends ends;
  int both_old = 0;
  int only_placement_new = 0;
  int both_new = 0;
  for (int run = 0; run < kCloseRuns; ++run) {
    const int next = 1 - held;
    {
      SaverProcess saver(SaveWay::kClose, dir.Path(), next);
      ASSERT_TRUE(saver.Ready());
      saver.KillAfter(delay_us(random));
      CountEnd(saver.ExitCode(), ends, run);
    }
    for (const std::wstring& name : targets) {
      EXPECT_LE(TemporariesOf(dir, name, targets).size(), 1u)
          << "run " << run << ": stale temporary files of " << Narrow(name);
    }

    const Bytes now_working = ReadBytes(working);
    const Bytes now_placement = ReadBytes(placement);
    const bool working_new = now_working == working_bytes[next];
    const bool placement_new = now_placement == placement_bytes[next];
    if (!working_new && now_working != working_bytes[held]) {
      CountBytesLost(working_bytes[held].size());
      FAIL() << "run " << run << ": the working file " << WhatIsAt(working, now_working)
             << ", neither text";
    }
    if (!placement_new && now_placement != placement_bytes[held]) {
      CountBytesLost(placement_bytes[held].size());
      FAIL() << "run " << run << ": the placement file " << WhatIsAt(placement, now_placement)
             << ", neither set of bounds: " << Hex(now_placement);
    }
    // The placement file is saved first: the working file is never newer.
    EXPECT_FALSE(working_new && !placement_new) << "run " << run;
    if (placement_new && !working_new)
      ++only_placement_new;
    both_old += !placement_new && !working_new;
    both_new += placement_new && working_new;
    if (working_new)
      held = next;

    // The next close brings both files to the same text, and leaves nothing
    // else. The killed window's journal (its own tests are elsewhere) would
    // bring its text back at the next show step: it goes first.
    for (const std::wstring& name : dir.Names()) {
      if (name.starts_with(L"VUV_TEMP.TXT.unsaved"))
        DeleteFileW((dir / name).c_str());
    }
    ASSERT_TRUE(PreparedSave(SaveWay::kClose, dir.Path(), held).Run());
    ASSERT_EQ(dir.Names(), (std::vector<std::wstring>{L"VUV_TEMP.TXT", L"dide.dat"}))
        << "run " << run;
    ASSERT_EQ(ReadBytes(working), working_bytes[held]) << "run " << run;
    ASSERT_EQ(ReadBytes(placement), placement_bytes[held]) << "run " << run;
  }
  std::printf(
      "close: %d runs over %.0f us, %d killed, %d ended before the kill; both files old %d, "
      "the placement file new %d, both new %d\n",
      kCloseRuns, close_us, ends.killed, ends.finished, both_old, only_placement_new, both_new);
  EXPECT_GE(ends.killed, kCloseRuns / 4) << "most closes ended before their kill";
}

}  // namespace
}  // namespace dide::wintest

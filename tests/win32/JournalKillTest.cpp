// The real dide.exe ended with TerminateProcess while it is typed into: the
// next start shows every key the program had taken before the end, in
// order, and nothing that was not typed; a close then saves that text and
// removes the journal. Then two windows ended at once, and a window ended
// beside one that lives on. The runs' figures go to the Reliability section
// under build/reliability/journal/<build folder>/.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "tests/win32/DideProcess.h"

namespace dide::wintest {
namespace {

long g_kill_runs = 0;
long g_characters_lost = 0;

// The script's n-th key: letters from `first`, now and then a space.
wchar_t ScriptKey(std::size_t n, wchar_t first) {
  return n % 7 == 6 ? L' ' : static_cast<wchar_t>(first + n % 13);
}

// Types `count` keys of the script, each taken by the program before the
// next; then up to `unwaited` more sent without waiting.
std::wstring TypeScript(DideProcess& dide, int count, int unwaited, wchar_t first) {
  std::wstring sent;
  for (int i = 0; i < count; ++i) {
    sent.push_back(ScriptKey(sent.size(), first));
    dide.Type(sent.substr(sent.size() - 1));
  }
  for (int i = 0; i < unwaited; ++i) {
    sent.push_back(ScriptKey(sent.size(), first));
    dide.TypeWithoutWaiting(sent.substr(sent.size() - 1));
  }
  return sent;
}

// `shown` holds the first `taken` keys of `sent` and then only keys of it.
void ExpectTypedPrefix(const std::wstring& shown, const std::wstring& sent, std::size_t taken,
                       const std::string& what) {
  const bool prefix = shown.size() >= taken && shown.size() <= sent.size() &&
                      sent.compare(0, shown.size(), shown) == 0;
  if (!prefix)
    g_characters_lost += static_cast<long>(taken);
  EXPECT_TRUE(prefix) << what << ": shown [" << Narrow(shown) << "], typed [" << Narrow(sent)
                      << "], of which taken " << taken;
}

// The next start in `folder`: its editor's text, then a close that saves it
// and leaves no journal behind.
std::wstring NextStartsText(const TempFolder& folder) {
  DideProcess next(folder);
  if (!next.Start())
    return L"(no window)";
  const std::wstring text = next.EditorText();
  PostMessageW(next.Window(), WM_CLOSE, 0, 0);
  EXPECT_EQ(next.WaitForExit(), 0u);
  for (const std::wstring& name : folder.Names())
    EXPECT_EQ(name.find(L".unsaved"), std::wstring::npos)
        << Narrow(name) << " left after a clean close";
  return text;
}

// This test's figures, in a file of its own (ctest runs each test in a
// process of its own).
void WriteFigures(const char* test) {
  const char* dir = std::getenv("DIDE_RELIABILITY_DIR");
  if (!dir)
    return;
  std::error_code ignored;
  std::filesystem::create_directories(dir, ignored);
  std::ofstream out(std::filesystem::path(dir) / (std::string("journal-kill-") + test + ".txt"),
                    std::ios::binary);
  out << "platform=windows\nkill_runs=" << g_kill_runs << "\ncharacters_lost=" << g_characters_lost
      << "\n";
}

int KillRuns() {
  const char* runs = std::getenv("DIDE_JOURNAL_KILL_RUNS");
  return runs ? std::atoi(runs) : 40;
}

TEST(JournalKill, AProgramEndedWhileItIsTypedIntoLosesNoKeyItHadTaken) {
  std::mt19937 random(20261231);
  for (int run = 0; run < KillRuns(); ++run) {
    TempFolder folder;
    std::wstring sent;
    int taken = 0;
    {
      DideProcess dide(folder);
      ASSERT_TRUE(dide.Start());
      taken = static_cast<int>(random() % 12);
      sent = TypeScript(dide, taken, static_cast<int>(random() % 4), L'a');
      if (random() % 2)
        Sleep(random() % 30);
      dide.Kill();
      ++g_kill_runs;
    }
    ExpectTypedPrefix(NextStartsText(folder), sent, static_cast<std::size_t>(taken),
                      "run " + std::to_string(run));
  }
  WriteFigures("single");
}

TEST(JournalKill, TwoWindowsEndedAtOnceBothComeBack) {
  TempFolder folder;
  std::wstring first_sent, second_sent;
  {
    DideProcess first(folder), second(folder);
    ASSERT_TRUE(first.Start());
    ASSERT_TRUE(second.Start());
    first_sent = TypeScript(first, 8, 0, L'a');
    second_sent = TypeScript(second, 8, 0, L'n');
    first.Kill();
    second.Kill();
    g_kill_runs += 2;
  }
  const std::wstring shown = NextStartsText(folder);
  const Bytes backup = ReadBytes(folder / L"VUV_TEMP.TXT.bak");
  const std::wstring backup_text(backup.begin(), backup.end());  // ASCII in the ANSI code page
  const bool first_shown = !shown.empty() && shown[0] == L'a';
  ExpectTypedPrefix(first_shown ? shown : backup_text, first_sent, first_sent.size(), "the first");
  ExpectTypedPrefix(first_shown ? backup_text : shown, second_sent, second_sent.size(),
                    "the second");
  WriteFigures("two-windows");
}

TEST(JournalKill, AWindowEndedBesideALiveOneComesBackAndLeavesTheLiveOnesJournal) {
  TempFolder folder;
  DideProcess live(folder);
  ASSERT_TRUE(live.Start());
  const std::wstring live_sent = TypeScript(live, 5, 0, L'n');
  std::wstring dead_sent;
  {
    DideProcess dead(folder);
    ASSERT_TRUE(dead.Start());
    dead_sent = TypeScript(dead, 6, 0, L'a');
    dead.Kill();
    ++g_kill_runs;
  }
  {
    DideProcess next(folder);
    ASSERT_TRUE(next.Start());
    ExpectTypedPrefix(next.EditorText(), dead_sent, dead_sent.size(), "the dead window");
    PostMessageW(next.Window(), WM_CLOSE, 0, 0);
    EXPECT_EQ(next.WaitForExit(), 0u);
  }
  EXPECT_EQ(folder.Names(), (std::vector<std::wstring>{L"VUV_TEMP.TXT", L"VUV_TEMP.TXT.unsaved",
                                                       L"dide.dat", L"dide.exe"}));
  // The live window goes on and closes cleanly, its journal with it.
  live.Type(L"!");
  PostMessageW(live.Window(), WM_CLOSE, 0, 0);
  EXPECT_EQ(live.WaitForExit(), 0u);
  for (const std::wstring& name : folder.Names())
    EXPECT_EQ(name.find(L".unsaved"), std::wstring::npos) << Narrow(name);
  (void)live_sent;
  WriteFigures("beside-live");
}

}  // namespace
}  // namespace dide::wintest

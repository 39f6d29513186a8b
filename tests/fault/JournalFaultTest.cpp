// The journal against the ways a window dies: a process killed with SIGKILL
// while it journals edits, and a machine that loses power, which leaves the
// journal cut anywhere in its last records or followed by garbage. Each time
// the next start's editor holds the text after some whole prefix of the
// edits: after every edit the killed process had finished, and after the cut
// after every record that is whole. And a folder where no journal can be
// made: typing goes on without one.

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/journal/Journal.h"
#include "app/journal/Orphans.h"
#include "tests/fault/Processes.h"
#include "tests/fault/Reliability.h"
#include "tests/journal/JournalTestSupport.h"
#include "tests/support/PlainForm.h"
#include "tests/unit/TempDir.h"

namespace dide::fault {
namespace {

namespace fs = std::filesystem;
using journal::Journal;
using test::PlainForm;
using test::TempDir;
using test::TextForm;
using test::ToPath;
using test::Utf8Of;

constexpr int kKillRuns = 200;
constexpr int kEditsPerRun = 400;

// The n-th edit of the script, in UTF-8 bytes: typing at the end, now and
// then a break, a Japanese word, a deletion of the last letter.
struct ScriptEdit {
  std::size_t position;
  std::size_t removed;
  std::string inserted;
};
ScriptEdit NthEdit(int n, const std::string& text) {
  if (n % 17 == 16 && !text.empty() && text.back() >= 'a' && text.back() <= 'z')
    return {text.size() - 1, 1, ""};
  const std::u16string typed = n % 23 == 0 ? u"\r\n"
                               : n % 29 == 0
                                   ? u"\u65E5\u672C\u8A9E"
                                   : std::u16string(1, static_cast<char16_t>(u'a' + n % 26));
  return {text.size(), 0, Utf8Of(typed)};
}

// The texts after each edit of the script, the whole text before them first.
std::vector<std::string> ScriptTexts(const std::string& shown, int edits) {
  std::vector<std::string> texts{shown};
  std::string text = shown;
  for (int n = 0; n < edits; ++n) {
    const ScriptEdit edit = NthEdit(n, text);
    text.replace(edit.position, edit.removed, edit.inserted);
    texts.push_back(text);
  }
  return texts;
}

// Recovers in `dir` as the next start does; the editor's text.
std::optional<std::string> RecoverIn(const TempDir& dir, TextForm form) {
  PlainForm window(form);
  window.Memo1().Type(u"today");
  const sys::Path working = ToPath(dir / "VUV_TEMP.TXT");
  Journal journal(window.Memo1(), window.Timer1(), working);
  if (!journal::RecoverOrphans(working, window.Memo1(), window.MemoT(), journal))
    return std::nullopt;
  return Utf8Of(window.Memo1());
}

class JournalFaults : public ::testing::TestWithParam<TextForm> {};

INSTANTIATE_TEST_SUITE_P(Forms, JournalFaults, ::testing::Values(TextForm::kUtf8, TextForm::kUtf16),
                         [](const auto& info) {
                           return info.param == TextForm::kUtf8 ? "Utf8" : "Utf16";
                         });

TEST_P(JournalFaults, AProcessKilledWhileItJournalsLosesNoFinishedEdit) {
  const TextForm form = GetParam();
  const std::string shown = Utf8Of(u"shown\r\n");
  const std::vector<std::string> texts = ScriptTexts(shown, kEditsPerRun);
  // The child counts its finished edits where the test can read them after
  // the kill.
  auto* finished =
      static_cast<std::atomic<int>*>(mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE,
                                          MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(finished, MAP_FAILED);
  std::mt19937 random(20261231);
  for (int run = 0; run < kKillRuns; ++run) {
    TempDir dir;
    finished->store(0);
    Child child([&](Channel& channel) {
      PlainForm window(form);
      test::PlainControl& memo = window.Memo1();
      memo.Type(u"shown\r\n");
      Journal journal(memo, window.Timer1(), ToPath(dir / "VUV_TEMP.TXT"));
      channel.Send("typing");
      for (int n = 0; n < kEditsPerRun; ++n) {
        const ScriptEdit edit = NthEdit(n, texts[n]);
        test::Edit(memo, journal, edit.position, edit.removed, edit.inserted);
        finished->store(n + 1);
        if (n % 50 == 49)
          window.Timer1().Fire();
      }
      pause();
      return 0;
    });
    ASSERT_EQ(child.Link().Receive(), "typing");
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 12000));
    child.Kill(SIGKILL);
    child.Wait();
    CountKillRun();
    const int done = finished->load();
    const std::optional<std::string> text = RecoverIn(dir, form);
    if (done == 0 && !text)
      continue;  // killed before the first edit was finished: nothing to keep
    ASSERT_TRUE(text.has_value()) << "run " << run << " after " << done << " edits";
    // The edit in flight may be in or not; every finished one is.
    const bool prefix = *text == texts[done] || (done < kEditsPerRun && *text == texts[done + 1]);
    if (!prefix)
      CountBytesLost(texts[done].size());
    EXPECT_TRUE(prefix) << "run " << run << " after " << done << " edits";
  }
  munmap(finished, sizeof(std::atomic<int>));
}

TEST_P(JournalFaults, APowerCutAnywhereInTheLastRecordsOrGarbageAfterThemLeavesAWholePrefix) {
  const TextForm form = GetParam();
  constexpr int kEdits = 40;
  const std::vector<std::string> texts = ScriptTexts(Utf8Of(u"shown"), kEdits);
  // The journal, and its length after each edit.
  std::vector<std::uintmax_t> sizes;
  std::string bytes;
  {
    TempDir dir;
    PlainForm window(form);
    window.Memo1().Type(u"shown");
    Journal journal(window.Memo1(), window.Timer1(), ToPath(dir / "VUV_TEMP.TXT"));
    for (int n = 0; n < kEdits; ++n) {
      const ScriptEdit edit = NthEdit(n, texts[n]);
      test::Edit(window.Memo1(), journal, edit.position, edit.removed, edit.inserted);
      sizes.push_back(fs::file_size(dir / "VUV_TEMP.TXT.unsaved"));
    }
    bytes = test::FileBytes(dir / "VUV_TEMP.TXT.unsaved");
  }
  auto check = [&](const std::string& damaged, std::size_t whole_edits, const std::string& what) {
    TempDir dir;
    test::WriteBytes(dir / "VUV_TEMP.TXT.unsaved", test::Bytes(damaged.begin(), damaged.end()));
    const std::optional<std::string> text = RecoverIn(dir, form);
    CountCase();
    // The first edit's record is the whole text: cut there, nothing comes
    // back and the working file (never written) still holds the text shown.
    const bool right = whole_edits == 0 ? !text : text == texts[whole_edits];
    if (!right)
      CountBytesLost(texts[whole_edits].size());
    EXPECT_TRUE(right) << what;
  };
  // Every cut from the start of the fifth last record on, and one inside the
  // whole text.
  for (std::uintmax_t cut = sizes[kEdits - 6]; cut <= bytes.size(); ++cut) {
    std::size_t whole = 0;
    while (whole < sizes.size() && sizes[whole] <= cut)
      ++whole;
    check(bytes.substr(0, cut), whole, "cut at " + std::to_string(cut));
  }
  check(bytes.substr(0, sizes[0] - 12), 0, "cut in the whole text");
  // Garbage after the last record: what a disk may show of a write it did
  // not finish.
  std::mt19937 random(7);
  std::string noise(300, '\0');
  for (char& c : noise)
    c = static_cast<char>(random());
  std::string flipped_record = bytes.substr(sizes[kEdits - 2]);
  flipped_record[flipped_record.size() / 2] ^= 1;
  const std::string tails[] = {std::string(1, '\0'), std::string(4096, '\0'),
                               std::string(17, '\xFF'), noise.substr(0, 1), noise.substr(0, 16),
                               noise, flipped_record,
                               // A length that runs far past the end.
                               std::string("E\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x7F", 9) + noise};
  for (const std::string& tail : tails)
    check(bytes + tail, kEdits, "a tail of " + std::to_string(tail.size()) + " bytes");
}

TEST(JournalFaults, WhereNoJournalCanBeMadeTypingGoesOn) {
  if (geteuid() != 0)
    GTEST_SKIP() << "the suite does not run as root";
  TempDir dir;
  fs::permissions(dir.Path(), fs::perms::owner_read | fs::perms::owner_exec |
                                  fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  Child child(
      [&](Channel&) {
        PlainForm window(TextForm::kUtf8);
        window.Memo1().Type(u"");
        Journal journal(window.Memo1(), window.Timer1(), ToPath(dir / "VUV_TEMP.TXT"));
        for (int n = 0; n < 50; ++n) {
          test::Edit(window.Memo1(), journal, n, 0, "x");
          if (n % 10 == 0)
            window.Timer1().Fire();  // tries again, and fails again
        }
        return journal.IsOpen() || window.Memo1().Bytes() != std::string(50, 'x') ? 1 : 0;
      },
      /*unprivileged=*/true);
  const ChildEnd end = child.Wait();
  CountCase();
  EXPECT_TRUE(end.exited && end.code == 0);
  EXPECT_EQ(test::ListFolder(dir.Path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace dide::fault

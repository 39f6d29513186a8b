// The journal on real files: made at the first edit, each edit in it, the
// bound, the names of several windows, the clean end, and the show step's
// recovery of the journals of windows that died.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "app/journal/ChangedRange.h"
#include "app/journal/JournalNames.h"
#include "app/journal/Orphans.h"
#include "sys/HeldFile.h"
#include "tests/journal/JournalTestSupport.h"
#include "tests/support/PlainForm.h"
#include "tests/unit/TempDir.h"

namespace dide::test {
namespace {

namespace fs = std::filesystem;
using journal::Journal;
using journal::JournalHeader;
using test::TextForm;

// One window: its form, its journal, its working file's folder.
struct Window {
  // The parameter hides the member of the same name, so this->form is needed to hand the journal
  // the form's controls.
  Window(const TempDir& dir, TextForm form)
      : form(form),
        working(ToPath(dir / "VUV_TEMP.TXT")),
        journal(std::make_unique<Journal>(this->form.Memo1(), this->form.Timer1(), working)) {
    this->form.Memo1().Type(u"");
  }
  // Text typed straight into this control replaces the whole text and is not told to the journal.
  // The tests use that for text that was shown, not edited.
  PlainControl& Memo() { return form.Memo1(); }
  // At UTF-8 byte positions, as the journal counts.
  void Type(std::size_t position, std::size_t removed, std::u16string_view inserted) {
    Edit(Memo(), *journal, position, removed, Utf8Of(inserted));
  }
  void TypeAtEnd(std::u16string_view inserted) {
    // The end is counted in UTF-8 bytes whichever form the control holds: after a single U+65E5 it
    // is 3, not 1.
    Edit(Memo(), *journal, Utf8Of(Memo()).size(), 0, Utf8Of(inserted));
  }
  // The process dies: the journal's file stays, its hold ends.
  void Die() { journal.reset(); }
  // Recovers with this window's own journal, which then goes on in the recovered file. The result
  // is that journal's header, or nullopt when no text was taken.
  std::optional<JournalHeader> Recover() {
    return journal::RecoverOrphans(working, Memo(), form.MemoT(), *journal);
  }

  // Members are made in this order and destroyed in reverse: the journal is built from the form's
  // controls and the path, and is gone before them.
  PlainForm form;
  sys::Path working;
  std::unique_ptr<Journal> journal;
};

// gtest makes a new fixture for each test and form, so each run starts with its own folder.
class JournalInForm : public ::testing::TestWithParam<TextForm> {
 protected:
  TempDir dir_;
};

// gtest builds the test's name from this suffix, which must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(Forms, JournalInForm, ::testing::Values(TextForm::kUtf8, TextForm::kUtf16),
                         [](const auto& info) {
                           return info.param == TextForm::kUtf8 ? "Utf8" : "Utf16";
                         });

// The file is read back after each step and before the timer fires, so an edit must be in it as
// soon as Edited returns, not only after the flush.
TEST_P(JournalInForm, NothingIsWrittenBeforeTheFirstEditAndEachEditIsInTheFile) {
  Window window(dir_, GetParam());
  window.Memo().Type(u"shown text\r\n");
  EXPECT_EQ(ListFolder(dir_.Path()), std::vector<std::string>{});

  struct Step {
    std::size_t position;
    std::size_t removed;
    std::u16string inserted;
  };
  // The steps build on each other and count UTF-16 units. The first two append to the 12 units of
  // the shown text; the last removes 4 units at the start, which by then are the surrogate pair
  // and the first CR LF.
  const Step steps[] = {
      {12, 0, u"a"},      {13, 0, u"b"},         {0, 0, u"\u65E5\u672C"}, {3, 5, u""},
      {2, 1, u"xyz\r\n"}, {0, 0, u"\U0001F600"}, {2, 0, u"\r\n\r\n"},     {0, 4, u"A"},
  };
  for (const Step& step : steps) {
    // Positions count characters here; the journal counts UTF-8 bytes.
    const std::u16string before = window.Memo().Text();
    // Both lengths are taken from the text before the edit. In the fourth step, position 3 lies
    // after two ideographs and an s, so it becomes byte 7, while the five ASCII characters removed
    // stay 5 bytes.
    const std::size_t position = Utf8Of(before.substr(0, step.position)).size();
    const std::size_t removed = Utf8Of(before.substr(step.position, step.removed)).size();
    window.Type(position, removed, step.inserted);
    EXPECT_TRUE(window.form.Timer1().Pending());
    const auto reading = ReadJournalFile(dir_ / "VUV_TEMP.TXT.unsaved");
    ASSERT_TRUE(reading.usable);
    EXPECT_EQ(reading.text, Utf8Of(window.Memo()));
  }
  window.form.Timer1().Fire();  // the flush
  EXPECT_FALSE(window.form.Timer1().Pending());
  EXPECT_EQ(ListFolder(dir_.Path()), std::vector<std::string>{"VUV_TEMP.TXT.unsaved"});
}

TEST_P(JournalInForm, TheHeaderSaysWhatTheShowStepFound) {
  // Three states must stay distinct: nothing known of the file, a file known to be absent, and a
  // file read. The size of the last needs more than 32 bits and its fingerprint uses the top bit,
  // so a narrowed field would show.
  const std::optional<FileOnDisk> files[] = {std::nullopt, FileOnDisk::Missing(),
                                             FileOnDisk::Read(123456789012, 0xFEDCBA9876543210)};
  const TextEncoding* encodings[] = {nullptr, &TextEncoding::UTF8(), &TextEncoding::ANSI(),
                                     &TextEncoding::Unicode(), &TextEncoding::BigEndianUnicode()};
  for (const auto& file : files) {
    for (const TextEncoding* encoding : encodings) {
      TempDir dir;
      Window window(dir, GetParam());
      // Set before the first edit, since that edit makes the file and the header must already be
      // in it.
      window.journal->SetHeader({file, encoding});
      window.TypeAtEnd(u"x");
      const auto header = ReadJournalFile(dir / "VUV_TEMP.TXT.unsaved").header;
      // Compares addresses: reading must give back the same shared encoding object, or null when
      // none was set.
      EXPECT_EQ(header.encoding, encoding);
      // An assertion that stops the test, because the lines below dereference the header's file
      // whenever the expected one is set.
      ASSERT_EQ(header.shown_file.has_value(), file.has_value());
      if (file) {
        EXPECT_EQ(header.shown_file->Present(), file->Present());
        EXPECT_EQ(header.shown_file->Size(), file->Size());
        EXPECT_EQ(header.shown_file->Fingerprint(), file->Fingerprint());
      }
    }
  }
}

// Inserts and removes the same piece over and over, so the text hardly grows while the journal
// does, until it has to be rewritten.
TEST_P(JournalInForm, AJournalPastItsBoundIsRewrittenAsTheWholeText) {
  const std::size_t unit = 1;  // the UTF-8 bytes of an ASCII text
  struct Case {
    std::size_t text_units;
    std::size_t edit_units;  // each edit inserts this many, the next removes them
    std::uint64_t bound;
  };
  const std::size_t mib = std::size_t{1} << 20;
  // The bound expected is 4 MiB for the short text and twice the text's size for the one of 3 MiB.
  const Case cases[] = {{100, 300, 4 * mib}, {3 * mib / unit, 128 * 1024 / unit, 2 * 3 * mib}};
  for (const Case& c : cases) {
    TempDir dir;
    Window window(dir, GetParam());
    window.Memo().Type(std::u16string(c.text_units, u'q'));
    const fs::path file = dir / "VUV_TEMP.TXT.unsaved";
    std::uintmax_t largest = 0;
    bool shrank = false;
    const std::u16string inserted(c.edit_units, u'e');
    // Enough edits to pass the bound although only every other one carries text. The first case
    // makes 37008 edits, of which 18504 insert 300 bytes each: 5551200 bytes against a bound of
    // 4194304.
    const auto edits = static_cast<int>(3 * c.bound / (c.edit_units * unit + 40));
    for (int i = 0; i < edits; ++i) {
      // Positions stay at 96 or below, inside even the 100-character text. An odd step uses the
      // position of the step before it, so it removes exactly what that one inserted.
      if (i % 2 == 0)
        window.Type(i % 97, 0, inserted);
      else
        window.Type((i - 1) % 97, c.edit_units, u"");
      const std::uintmax_t size = fs::file_size(file);
      // Compared before largest is updated. Appending alone can't make the file smaller, so any
      // drop shows a rewrite.
      shrank = shrank || size < largest;
      largest = std::max(largest, size);
    }
    EXPECT_TRUE(shrank);
    // The edit that crosses the bound may still be in the file, so one insertion and a little for
    // its record are allowed on top.
    EXPECT_LE(largest, c.bound + c.edit_units * unit + 64);
    const auto reading = ReadJournalFile(file);
    ASSERT_TRUE(reading.usable);
    EXPECT_EQ(reading.text, Utf8Of(window.Memo()));
    EXPECT_EQ(ListFolder(dir.Path()), std::vector<std::string>{"VUV_TEMP.TXT.unsaved"});
  }
}

TEST_P(JournalInForm, ASecondWindowJournalsUnderItsOwnName) {
  Window first(dir_, GetParam());
  Window second(dir_, GetParam());
  first.TypeAtEnd(u"first");
  second.TypeAtEnd(u"second");
  // Typed after the second window has its journal, to show that the first keeps writing to its own
  // file.
  first.TypeAtEnd(u"!");
  EXPECT_EQ(ReadJournalFile(dir_ / "VUV_TEMP.TXT.unsaved").text, Utf8Of(u"first!"));
  EXPECT_EQ(ReadJournalFile(dir_ / "VUV_TEMP.TXT.unsaved.1").text, Utf8Of(u"second"));
}

TEST_P(JournalInForm, TheCleanEndRemovesTheJournalForGood) {
  Window window(dir_, GetParam());
  window.TypeAtEnd(u"typed");
  window.journal->Remove();
  EXPECT_EQ(ListFolder(dir_.Path()), std::vector<std::string>{});
  // Neither a later edit nor the flush may make the file again once Remove has run.
  window.TypeAtEnd(u" after the end");
  window.form.Timer1().Fire();
  EXPECT_EQ(ListFolder(dir_.Path()), std::vector<std::string>{});
}

TEST_P(JournalInForm, TheTextOfAWindowThatDiedComesBackAndItsJournalGoesOn) {
  Window dead(dir_, GetParam());
  dead.journal->SetHeader({FileOnDisk::Read(5, 77), &TextEncoding::UTF8()});
  dead.Memo().Type(u"shown");
  dead.TypeAtEnd(u" typed");
  // Replaces the first letter, so the recovered text must be "Shown typed": the edits are replayed
  // in order over the shown text.
  dead.Type(0, 1, u"S");
  const std::string text = Utf8Of(dead.Memo());
  dead.Die();

  Window next(dir_, GetParam());
  const std::optional<JournalHeader> header = next.Recover();
  ASSERT_TRUE(header.has_value());
  EXPECT_EQ(header->encoding, &TextEncoding::UTF8());
  ASSERT_TRUE(header->shown_file.has_value());
  EXPECT_EQ(header->shown_file->Size(), 5u);
  EXPECT_EQ(Utf8Of(next.Memo()), text);

  // The same file goes on, header and all.
  next.TypeAtEnd(u" more");
  const auto reading = ReadJournalFile(dir_ / "VUV_TEMP.TXT.unsaved");
  EXPECT_EQ(reading.text, Utf8Of(next.Memo()));
  // This window never called SetHeader, so the encoding can only come from the dead window's
  // header.
  EXPECT_EQ(reading.header.encoding, &TextEncoding::UTF8());
  EXPECT_EQ(ListFolder(dir_.Path()), std::vector<std::string>{"VUV_TEMP.TXT.unsaved"});

  // And a third start finds this window alive: nothing to take.
  Window third(dir_, GetParam());
  // The journal's file is there, but the second window still holds it, so it is no orphan.
  EXPECT_FALSE(third.Recover().has_value());
  EXPECT_EQ(Utf8Of(third.Memo()), "");
}

TEST_P(JournalInForm, OfSeveralOrphansOneTextGoesIntoTheEditorAndEachOtherIntoABackup) {
  const std::u16string texts[] = {u"one \u65E5", u"two", u"three"};
  {
    // Declared in an inner block so that leaving it ends the three journals' holds together. The
    // windows type in order and so take the names with no number, .1 and .2.
    Window w0(dir_, GetParam()), w1(dir_, GetParam()), w2(dir_, GetParam());
    Window* windows[] = {&w0, &w1, &w2};
    for (int i = 0; i < 3; ++i) {
      windows[i]->journal->SetHeader({std::nullopt, &TextEncoding::UTF8()});
      windows[i]->TypeAtEnd(texts[i]);
    }
  }                               // all three die
  Window live(dir_, GetParam());  // and a live one beside them
  live.TypeAtEnd(u"live");
  // Takes the first backup name, so the two spare texts must go to .bak.1 and .bak.2 and leave
  // these bytes alone.
  WriteBytes(dir_ / "VUV_TEMP.TXT.bak", {'o', 'l', 'd'});

  Window next(dir_, GetParam());
  ASSERT_TRUE(next.Recover().has_value());
  EXPECT_EQ(Utf8Of(next.Memo()), Utf8Of(texts[0]));
  const Bytes bom = {0xEF, 0xBB, 0xBF};
  auto utf8 = [&](std::u16string_view text) {
    Bytes bytes = bom;
    const std::string form = Utf8Of(text);
    bytes.insert(bytes.end(), form.begin(), form.end());
    return bytes;
  };
  EXPECT_EQ(ReadBytes(dir_ / "VUV_TEMP.TXT.bak"), (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(ReadBytes(dir_ / "VUV_TEMP.TXT.bak.1"), utf8(texts[1]));
  EXPECT_EQ(ReadBytes(dir_ / "VUV_TEMP.TXT.bak.2"), utf8(texts[2]));
  // The orphans' journals: the first goes on as this window's, the others
  // went with their texts safe; the live window's is untouched.
  EXPECT_EQ(
      ListFolder(dir_.Path()),
      (std::vector<std::string>{"VUV_TEMP.TXT.bak", "VUV_TEMP.TXT.bak.1", "VUV_TEMP.TXT.bak.2",
                                "VUV_TEMP.TXT.unsaved", "VUV_TEMP.TXT.unsaved.3"}));
  EXPECT_EQ(ReadJournalFile(dir_ / "VUV_TEMP.TXT.unsaved.3").text, Utf8Of(u"live"));
}

TEST(Journal, AJournalThatCannotBeAppliedIsMovedAsideUntouched) {
  TempDir source;
  std::string good;
  {
    Window window(source, TextForm::kUtf8);
    window.TypeAtEnd(u"good text");
    window.TypeAtEnd(u" and more");
    good = FileBytes(source / "VUV_TEMP.TXT.unsaved");
  }
  // Changes one bit of a journal that is otherwise good. On the text's first byte it turns g into
  // G, which leaves the length right and only the checksum wrong.
  auto flipped = [&](std::size_t at) {
    std::string bytes = good;
    bytes[at] = static_cast<char>(bytes[at] ^ 0x20);
    return bytes;
  };
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"not a journal", "just some text\r\n"},
      {"another version", flipped(8)},
      {"the mark cut", good.substr(0, 5)},
      {"the header's checksum fails", flipped(14)},
      {"the whole text cut", good.substr(0, good.find("good text") + 4)},
      {"the whole text's checksum fails", flipped(good.find("good text"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteBytes(dir / "VUV_TEMP.TXT.unsaved", Bytes(c.bytes.begin(), c.bytes.end()));
    // Occupies the first name for a journal moved aside, so the bytes must turn up under
    // .unsaved.bak.1.
    WriteBytes(dir / "VUV_TEMP.TXT.unsaved.bak", {'x'});
    Window next(dir, TextForm::kUtf8);
    next.Memo().Type(u"as today");
    EXPECT_FALSE(next.Recover().has_value());
    EXPECT_EQ(Utf8Of(next.Memo()), "as today");
    EXPECT_EQ(FileBytes(dir / "VUV_TEMP.TXT.unsaved.bak.1"), c.bytes);
    EXPECT_EQ(ListFolder(dir.Path()),
              (std::vector<std::string>{"VUV_TEMP.TXT.unsaved.bak", "VUV_TEMP.TXT.unsaved.bak.1"}));
  }
}

// The bare name is index 0, and numbered names run from 1 to 999 without leading zeros. Letter
// case counts.
TEST(Journal, OnlyTheWorkingFilesJournalNamesCount) {
  const struct {
    std::u16string_view name;
    std::optional<std::uint32_t> index;
  } cases[] = {
      {u"VUV_TEMP.TXT.unsaved", 0},
      {u"VUV_TEMP.TXT.unsaved.1", 1},
      {u"VUV_TEMP.TXT.unsaved.999", 999},
      {u"VUV_TEMP.TXT.unsaved.0", std::nullopt},
      {u"VUV_TEMP.TXT.unsaved.01", std::nullopt},
      {u"VUV_TEMP.TXT.unsaved.1000", std::nullopt},
      {u"VUV_TEMP.TXT.unsaved.bak", std::nullopt},
      {u"VUV_TEMP.TXT.unsaved.new", std::nullopt},
      {u"VUV_TEMP.TXT.unsaved.", std::nullopt},
      {u"VUV_TEMP.TXT", std::nullopt},
      {u"vuv_temp.txt.unsaved", std::nullopt},
      {u"XVUV_TEMP.TXT.unsaved", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(journal::JournalIndex(c.name, u"VUV_TEMP.TXT"), c.index)
        << std::string(c.name.begin(), c.name.end());
    // For accepted names the two functions must be inverses: the index found has to build the same
    // name again, here behind a folder.
    if (c.index) {
      EXPECT_EQ(journal::JournalName(u"/f/VUV_TEMP.TXT", *c.index),
                u"/f/" + std::u16string(c.name));
    }
  }
}

// The common start is taken first and the common end from what remains, so the two can't overlap.
// For "aaaa" and "aaaaa" the start takes 4 bytes, leaving nothing removed and one byte inserted at
// 4. Equal texts give an empty range at their end.
TEST(Journal, TheChangedRangeOfTwoTextsIsTheSmallestOne) {
  // The span only points at the case's string, which outlives the call.
  auto bytes = [](std::string_view text) { return std::as_bytes(std::span(text)); };
  const std::string long_text(10000, 'x');
  const struct {
    std::string before, after;
    std::size_t position, removed, inserted;
  } cases[] = {
      {"", "a", 0, 0, 1},
      {"abc", "abcd", 3, 0, 1},
      {"abcd", "abc", 3, 1, 0},
      {"abc", "xbc", 0, 1, 1},
      {"aaaa", "aaaaa", 4, 0, 1},  // the smallest range: at the end
      {"ab\r\ncd", "abcd", 2, 2, 0},
      {"\xE6\x97\xA5", "\xE6\x97\xA6", 2, 1, 1},  // within a character
      {long_text, long_text + "y", 10000, 0, 1},
      {long_text + "y" + long_text, long_text + "zz" + long_text, 10000, 1, 2},
      {long_text + "y" + long_text, "y" + long_text, 0, 10000, 0},
      {"same", "same", 4, 0, 0},
  };
  for (const auto& c : cases) {
    const journal::ChangedRange range = journal::FindChangedRange(bytes(c.before), bytes(c.after));
    EXPECT_EQ(range.position, c.position) << c.before.substr(0, 8);
    EXPECT_EQ(range.removed, c.removed) << c.before.substr(0, 8);
    EXPECT_EQ(range.inserted, c.inserted) << c.before.substr(0, 8);
  }
}

}  // namespace
}  // namespace dide::test

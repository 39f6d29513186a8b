/*
 * Runs Lines over a PlainControl and real files in a temporary folder, then checks the text, the
 * recorded encoding and the bytes on disk. A load picks the encoding from the mark at the head of
 * the file, falls back to ANSI without one, records the choice in the Lines and replaces the
 * control's text with its breaks made CR LF. A save writes the mark and then the text in the
 * encoding it is given, and leaves the recorded one alone. Cases whose bytes depend on the ANSI
 * code page carry its number and are passed over elsewhere. The piecewise loading test takes a
 * load in one piece as its yardstick.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <ostream>
#include <span>
#include <string>

#include "tests/support/PlainControl.h"
#include "tests/unit/TempDir.h"
#include "text/ChunkSizes.h"
#include "text/FileBytes.h"
#include "text/Lines.h"
#include "util/Fingerprint.h"

namespace dide {
namespace {

using test::Bytes;
using test::PlainControl;
using test::ReadBytes;
using test::TempDir;
using test::ToPath;
using test::WriteBytes;

// One file and what loading it must give. `encoding` is the accessor, not the object: the test
// calls it and compares addresses, so it has to return the same object on each call. `complete` is
// false when part of the file did not make it into the text unchanged, though the load itself
// still succeeds.
struct LoadCase {
  const char* name;
  Bytes file;
  const TextEncoding& (*encoding)();
  std::u16string text;
  std::int32_t count;
  bool complete;
  // The ANSI code page a case that reads other than ASCII through it holds
  // in (65001 on Linux, 932 on Windows in Japan); 0 for every code page.
  std::uint32_t only_at = 0;
};

// Zero short-circuits, so such a case runs on each machine; a case for 932 is skipped where ANSI
// is 65001.
bool SkippedHere(std::uint32_t only_at) {
  return only_at != 0 && TextEncoding::ANSI().CodePage() != only_at;
}

// ANSI's own mark (EF BB BF at 65001, none elsewhere), then `body`.
Bytes AnsiFile(const Bytes& body) {
  Bytes file;
  // Mark() yields std::byte, which does not convert to unsigned char implicitly, hence the cast.
  for (const std::byte b : TextEncoding::ANSI().Mark())
    file.push_back(static_cast<unsigned char>(b));
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

// Keeps the test names short: a case is named, not dumped.
void PrintTo(const LoadCase& c, std::ostream* os) {
  *os << c.name;
}

class LoadFromFileTest : public testing::TestWithParam<LoadCase> {};

// Bytes that cannot be decoded are no error here: the status is OK in each case, and only
// `report.complete` tells that something was lost or replaced.
TEST_P(LoadFromFileTest, DetectsDecodesAndNormalises) {
  const LoadCase& c = GetParam();
  if (SkippedHere(c.only_at))
    GTEST_SKIP() << "needs code page " << c.only_at;
  TempDir dir;
  WriteBytes(dir / "file", c.file);
  // The control starts with text so that the cases expecting an empty result show that a load
  // replaces the old text, not merely that nothing was added.
  PlainControl control(u"old text");
  Lines lines(control);
  LoadReport report;
  ASSERT_TRUE(lines.LoadFromFile(ToPath(dir / "file"), &report).IsOk());
  // Compares addresses: Lines records a pointer to the shared encoding object.
  EXPECT_EQ(lines.Encoding(), &c.encoding());
  EXPECT_EQ(control.Text(), c.text);
  EXPECT_EQ(lines.Count(), c.count);
  EXPECT_EQ(report.complete, c.complete);
  EXPECT_EQ(control.Loads(), 1);
}

// The name of each case becomes part of the test's name, so it must be unique and made of letters,
// digits or underscores. Ill-formed bytes end differently by encoding: after a UTF-8 mark, the
// stray 0x80 in StrayContinuation leaves the whole text empty, while ANSI at 65001 puts U+FFFD in
// its place and keeps the rest. In Utf32LooksLikeUtf16 the first two bytes are taken as the UTF-16
// mark, and the 00 00 after them is a U+0000 that cuts the text at once, so it is empty and not
// complete.
INSTANTIATE_TEST_SUITE_P(
    Files, LoadFromFileTest,
    testing::Values(
        LoadCase{"Empty", {}, TextEncoding::ANSI, u"", 0, true},
        LoadCase{"Utf8MarkOnly", {0xEF, 0xBB, 0xBF}, TextEncoding::UTF8, u"", 0, true},
        LoadCase{"LittleEndianMarkOnly", {0xFF, 0xFE}, TextEncoding::Unicode, u"", 0, true},
        LoadCase{"BigEndianMarkOnly", {0xFE, 0xFF}, TextEncoding::BigEndianUnicode, u"", 0, true},
        LoadCase{"HalfAMark", {0xEF, 0xBB}, TextEncoding::ANSI, u"\u30FB", 1, false, 932},
        // At 65001 EF BB is the start of a three-byte sequence cut short.
        LoadCase{"HalfAMarkAt65001", {0xEF, 0xBB}, TextEncoding::ANSI, u"\uFFFD", 1, false, 65001},
        // The odd last byte is half a code unit: left out, so the load is not whole.
        LoadCase{"OddByteLeftOut",
                 {0xFF, 0xFE, 0x41, 0x00, 0x42},
                 TextEncoding::Unicode,
                 u"A",
                 1,
                 false},
        LoadCase{
            "BigEndian", {0xFE, 0xFF, 0x00, 0x41}, TextEncoding::BigEndianUnicode, u"A", 1, true},
        LoadCase{"StrayContinuation",
                 {0xEF, 0xBB, 0xBF, 0x41, 0x80, 0x42},
                 TextEncoding::UTF8,
                 u"",
                 0,
                 false},
        LoadCase{"SecondMarkIsText",
                 {0xEF, 0xBB, 0xBF, 0xEF, 0xBB, 0xBF, 0x41},
                 TextEncoding::UTF8,
                 u"\uFEFFA",
                 1,
                 true},
        LoadCase{"NulCutsTheText", {0x41, 0x00, 0x42}, TextEncoding::ANSI, u"A", 1, false},
        LoadCase{
            "Utf32LooksLikeUtf16", {0xFF, 0xFE, 0x00, 0x00}, TextEncoding::Unicode, u"", 0, false},
        LoadCase{"MixedBreaks",
                 {0x61, 0x0A, 0x62, 0x0D, 0x63, 0x0D, 0x0A, 0x64},
                 TextEncoding::ANSI,
                 u"a\r\nb\r\nc\r\nd",
                 4,
                 true},
        LoadCase{"LfCr", {0x61, 0x0A, 0x0D, 0x62}, TextEncoding::ANSI, u"a\r\n\r\nb", 3, true},
        LoadCase{"TrailingBreak", {0x78, 0x0D, 0x0A}, TextEncoding::ANSI, u"x\r\n", 1, true},
        LoadCase{"ShiftJis",
                 {0x82, 0xA0, 0x0D, 0x0A, 0x83, 0x41},
                 TextEncoding::ANSI,
                 u"\u3042\r\n\u30A2",
                 2,
                 true,
                 932},
        LoadCase{"Utf8WithoutMarkAt65001",
                 {0xE6, 0x97, 0xA5, 0xE6, 0x9C, 0xAC, 0xE8, 0xAA, 0x9E, 0x20,
                  0x63, 0x61, 0x66, 0xC3, 0xA9, 0x0A, 0xF0, 0x9F, 0x98, 0x80},
                 TextEncoding::ANSI,
                 u"\u65E5\u672C\u8A9E caf\u00E9\r\n\U0001F600",
                 2,
                 true,
                 65001},
        // Each maximal subpart of an ill-formed sequence is one U+FFFD: an
        // encoded surrogate is three, an overlong form two, a four-byte
        // sequence cut short by the end one.
        LoadCase{"IllFormedAt65001",
                 {0x41, 0xED, 0xA0, 0x80, 0x42, 0xC0, 0x80, 0x0D, 0x80, 0x0A, 0xF0, 0x9F, 0x98},
                 TextEncoding::ANSI,
                 u"A\uFFFD\uFFFD\uFFFDB\uFFFD\uFFFD\r\n\uFFFD\r\n\uFFFD",
                 3,
                 false,
                 65001},
        LoadCase{"IllFormedThenNulAt65001",
                 {0xFF, 0x41, 0x00, 0x42},
                 TextEncoding::ANSI,
                 u"\uFFFDA",
                 1,
                 false,
                 65001}),
    [](const testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

TEST(Lines, CountAndLinesFollowTheText) {
  struct Case {
    std::u16string text;
    std::int32_t count;
    std::u16string line0;
    std::u16string line1;
  };
  // A CR LF ends a line and does not open another: "x\r\n" counts 1, while "x\r\n\r\n" counts 2,
  // the second line being empty. Empty text has no lines at all.
  const Case cases[] = {
      {u"", 0, u"", u""},           {u"x", 1, u"x", u""},       {u"x\r\n", 1, u"x", u""},
      {u"x\r\n\r\n", 2, u"x", u""}, {u"x\r\ny", 2, u"x", u"y"}, {u"\r\n", 1, u"", u""},
      {u"a\nb", 1, u"a\nb", u""},  // only CR LF separates lines
  };
  for (const Case& c : cases) {
    PlainControl control(c.text);
    Lines lines(control);
    EXPECT_EQ(lines.Count(), c.count);
    EXPECT_EQ(lines[0], c.line0);
    EXPECT_EQ(lines[1], c.line1);
    // An index below zero or at the count reads as an empty string, so a caller cannot tell it
    // from an empty line without asking Count().
    EXPECT_EQ(lines[-1], u"");
    EXPECT_EQ(lines[c.count], u"");
  }
}

TEST(Lines, ALongLineReadsAsItsFirst4096CodeUnits) {
  const std::u16string line(5000, u'w');
  PlainControl control(line + u"\r\nnext");
  Lines lines(control);
  EXPECT_EQ(lines[0], line.substr(0, 4096));
  EXPECT_EQ(lines[1], u"next");
}

TEST(Lines, AddAppendsALine) {
  struct Case {
    std::u16string before;
    std::u16string added;
    std::u16string after;
    std::int32_t index;
  };
  // The added line takes a closing break when the text was empty or ended in one, and otherwise
  // follows a break without getting its own: "x" plus "y" is "x\r\ny". An empty line after "x" is
  // the exception and gets both breaks, because "x\r\n" alone would still count as one line and
  // the addition would be lost.
  const Case cases[] = {
      {u"", u"50", u"50\r\n", 0},
      {u"50\r\n", u"7", u"50\r\n7\r\n", 1},
      {u"x", u"y", u"x\r\ny", 1},
      {u"x", u"", u"x\r\n\r\n", 1},
      {u"", u"", u"\r\n", 0},
      {u"x\r\n", u"a\nb", u"x\r\na\nb\r\n", 1},  // breaks inside the line stay
  };
  for (const Case& c : cases) {
    PlainControl control(c.before);
    Lines lines(control);
    EXPECT_EQ(lines.Add(c.added), c.index);
    EXPECT_EQ(control.Text(), c.after);
  }
  // The empty line added after an unfinished one must be counted, which is what the second CR LF
  // is for.
  PlainControl control(u"x");
  Lines lines(control);
  lines.Add(u"");
  EXPECT_EQ(lines.Count(), 2);
  EXPECT_EQ(lines[1], u"");
}

// Clear touches the text only; the encoding recorded by the earlier load stays.
TEST(Lines, ClearEmptiesTheTextAndKeepsTheEncoding) {
  TempDir dir;
  WriteBytes(dir / "f", {0xFF, 0xFE, 0x41, 0x00});
  PlainControl control;
  Lines lines(control);
  ASSERT_TRUE(lines.LoadFromFile(ToPath(dir / "f")).IsOk());
  lines.Clear();
  EXPECT_EQ(control.Text(), u"");
  EXPECT_EQ(lines.Encoding(), &TextEncoding::Unicode());
}

TEST(Lines, AFailedOpenChangesNothing) {
  TempDir dir;
  std::filesystem::create_directory(dir / "folder");
  for (const char* name : {"missing", "folder"}) {
    PlainControl control(u"kept");
    Lines lines(control);
    EXPECT_FALSE(lines.LoadFromFile(ToPath(dir / name)).IsOk()) << name;
    EXPECT_EQ(control.Text(), u"kept");
    // The encoding is null until a load has got as far as detecting one, so callers must be ready
    // for that.
    EXPECT_EQ(lines.Encoding(), nullptr);
  }
  PlainControl control;
  Lines lines(control);
  EXPECT_EQ(lines.LoadFromFile(ToPath(dir / "missing")).Kind(), sys::ErrorKind::kNotFound);
  EXPECT_EQ(lines.LoadFromFile(ToPath(dir / "folder")).Kind(), sys::ErrorKind::kIsFolder);
}

TEST(Lines, AFailureAfterDetectionKeepsTheNewEncodingAndTheOldText) {
  TempDir dir;
  WriteBytes(dir / "f", {0xEF, 0xBB, 0xBF, 'n', 'e', 'w'});
  PlainControl control(u"old");
  Lines lines(control);
  // With no capacity the control refuses the new text, so the failure comes after the file was
  // opened and its mark recognised.
  control.SetCapacity(0);
  const sys::Status status = lines.LoadFromFile(ToPath(dir / "f"));
  EXPECT_EQ(status.Kind(), sys::ErrorKind::kOutOfMemory);
  EXPECT_EQ(control.Text(), u"old");
  // The encoding is recorded before the text is handed over and is not rolled back, so after this
  // failure it describes the file that was tried, not the text still in the control.
  EXPECT_EQ(lines.Encoding(), &TextEncoding::UTF8());
}

// A file longer than the load's read piece, with breaks, characters, pairs
// and lone surrogates lying across the edges of the pieces: it loads as its
// bytes handed over in one piece load, and the report tells of the whole
// file (its length, its fingerprint, a lone surrogate, an odd last byte).
TEST(Lines, AFileReadInPiecesLoadsAsInOne) {
  // Writes each code unit as two bytes in the order asked for: 0xD800 becomes 00 D8 in little
  // endian and D8 00 in big endian. Surrogates pass through unpaired, which an encoder might not
  // allow.
  const auto units = [](std::u16string_view text, bool little_endian) {
    Bytes bytes;
    for (const char16_t c : text) {
      bytes.push_back(static_cast<unsigned char>(little_endian ? c & 0xFF : c >> 8));
      bytes.push_back(static_cast<unsigned char>(little_endian ? c >> 8 : c & 0xFF));
    }
    return bytes;
  };
  const std::u16string high(1, char16_t{0xD800});
  const struct {
    const char* what;
    Bytes mark;
    bool utf16, little_endian;
    std::string bytes;     // the feature of a UTF-8 or ANSI file
    std::u16string units;  // that of a UTF-16 file
  } cases[] = {
      {"UTF-8", {0xEF, 0xBB, 0xBF}, false, false, "日\r\n\xF0\x9F\x98\x80\n\ra", {}},
      {"ANSI", {}, false, false, "a\r\nb\rc\n", {}},
      {"UTF-16 LE, a pair", {0xFF, 0xFE}, true, true, {}, u"\U0001F600\r\n"},
      {"UTF-16 BE, a pair", {0xFE, 0xFF}, true, false, {}, u"\U0001F600\r\n"},
      {"UTF-16 LE, a lone high", {0xFF, 0xFE}, true, true, {}, high + u"x\r"},
      {"UTF-16 BE, a lone high", {0xFE, 0xFF}, true, false, {}, high + u"x\r"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    const std::size_t unit = c.utf16 ? 2 : 1;
    for (const std::size_t edge : {kLoadPieceBytes, 2 * kLoadPieceBytes}) {
      // Moves the feature back over the edge one unit at a time, so that the edge falls at
      // different points inside it. In the UTF-8 case, 1 and 2 back split the three-byte
      // character, 4 splits the CR from its LF, and 6 cuts the four-byte character after its first
      // byte. In UTF-16, 2 back splits the pair.
      for (std::size_t back = 0; back <= 6; back += unit) {
        for (const bool odd : {false, true}) {
          if (odd && !c.utf16)
            continue;
          // Lines of 'a' up to the edge less `back`, the feature, a last line.
          const std::size_t before = (edge - back - c.mark.size()) / unit;
          std::u16string filler;
          // Each 64th unit is a lone LF, which the load widens to CR LF, so offsets in the text
          // drift away from offsets in the file well before the edge.
          for (std::size_t i = 0; i < before; ++i)
            filler += i % 64 == 63 ? u'\n' : u'a';
          Bytes body;
          if (c.utf16) {
            body = units(filler + c.units + u"bbb", c.little_endian);
          } else {
            body.assign(filler.begin(), filler.end());
            body.insert(body.end(), c.bytes.begin(), c.bytes.end());
            body.insert(body.end(), {'b', 'b', 'b'});
          }
          // A single byte after whole two-byte units is half a unit, which the load must leave out
          // and report.
          if (odd)
            body.push_back(0x41);
          Bytes file = c.mark;
          file.insert(file.end(), body.begin(), body.end());
          WriteBytes(dir / "f", file);
          SCOPED_TRACE(testing::Message()
                       << c.what << ", edge " << edge << " less " << back << (odd ? ", odd" : ""));

          // The same file must load alike into a control that holds its text as UTF-16 and into
          // one that holds it as UTF-8.
          for (const test::TextForm form : {test::TextForm::kUtf16, test::TextForm::kUtf8}) {
            PlainControl control(form, u"old");
            Lines lines(control);
            LoadReport report;
            ASSERT_TRUE(lines.LoadFromFile(ToPath(dir / "f"), &report).IsOk());
            PlainControl whole(form);
            // The yardstick takes the body without the mark, since Load is told the encoding and
            // does not have to detect it.
            const LoadResult one = whole.Load(*lines.Encoding(), test::View(body));
            ASSERT_TRUE(one.taken);
            EXPECT_EQ(control.Text(), whole.Text());
            EXPECT_EQ(control.Bytes(), whole.Bytes());
            // Size and fingerprint cover the file as it lies on disk, with its mark and any odd
            // last byte, although neither of these reaches the text.
            EXPECT_EQ(report.file_size, file.size());
            EXPECT_EQ(report.file_fingerprint, FingerprintOf(test::View(file)));
            EXPECT_EQ(report.odd_byte, odd);
            // Only UTF-16 files are searched for lone surrogates; for the others the flag must
            // stay false.
            EXPECT_EQ(report.lone_surrogate,
                      c.utf16 && HoldsLoneSurrogate(test::View(body), c.little_endian));
            EXPECT_EQ(report.complete, one.complete && !odd);
          }
        }
      }
    }
  }
}

// One text, the encoding to save it in and the bytes expected. For encodings other than ANSI,
// `file` includes the mark; for ANSI the test puts it in front, since it depends on the code page.
struct SaveCase {
  const char* name;
  std::u16string text;
  const TextEncoding& (*encoding)();
  Bytes file;  // after ANSI's own mark where it has one
  std::uint32_t only_at = 0;
};

void PrintTo(const SaveCase& c, std::ostream* os) {
  *os << c.name;
}

class SaveToFileTest : public testing::TestWithParam<SaveCase> {};

TEST_P(SaveToFileTest, WritesTheMarkThenTheWholeText) {
  const SaveCase& c = GetParam();
  if (SkippedHere(c.only_at))
    GTEST_SKIP() << "needs code page " << c.only_at;
  TempDir dir;
  // These eleven bytes outlast a short result such as the three-byte mark of EmptyUtf8, so a save
  // that did not cut the old content off would leave a tail.
  WriteBytes(dir / "f", {'o', 'l', 'd', ' ', 'c', 'o', 'n', 't', 'e', 'n', 't'});
  PlainControl control(c.text);
  Lines lines(control);
  ASSERT_TRUE(lines.SaveToFile(ToPath(dir / "f"), c.encoding()).IsOk());
  EXPECT_EQ(ReadBytes(dir / "f"), c.encoding() == TextEncoding::ANSI() ? AnsiFile(c.file) : c.file);
  // Saving reads the control and must not alter it, not even to normalise its breaks.
  EXPECT_EQ(control.Text(), c.text);
  // Nothing but the target may remain in the folder, so any helper file a save makes has to be
  // gone by the time it returns.
  EXPECT_EQ(test::ListFolder(dir.Path()), std::vector<std::string>{"f"});
}

// Unlike a load, a save leaves breaks as they are: a lone LF goes out as one byte. A lone
// surrogate is written as U+FFFD (EF BF BD in UTF-8) and the save still reports success.
INSTANTIATE_TEST_SUITE_P(
    Texts, SaveToFileTest,
    testing::Values(
        SaveCase{"Utf8Lines",
                 u"50\r\n7\r\n",
                 TextEncoding::UTF8,
                 {0xEF, 0xBB, 0xBF, 0x35, 0x30, 0x0D, 0x0A, 0x37, 0x0D, 0x0A}},
        SaveCase{"EmptyUtf8", u"", TextEncoding::UTF8, {0xEF, 0xBB, 0xBF}},
        SaveCase{"EmptyAnsi", u"", TextEncoding::ANSI, {}},
        SaveCase{"LoneLfKept", u"a\nb", TextEncoding::ANSI, {'a', 0x0A, 'b'}},
        SaveCase{"LoneSurrogate",
                 std::u16string(1, char16_t(0xD800)),
                 TextEncoding::UTF8,
                 {0xEF, 0xBB, 0xBF, 0xEF, 0xBF, 0xBD}},
        SaveCase{"Unicode", u"A", TextEncoding::Unicode, {0xFF, 0xFE, 0x41, 0x00}},
        SaveCase{"BigEndian", u"A", TextEncoding::BigEndianUnicode, {0xFE, 0xFF, 0x00, 0x41}},
        SaveCase{"ShiftJis", u"\u3042\r\n", TextEncoding::ANSI, {0x82, 0xA0, 0x0D, 0x0A}, 932},
        SaveCase{"Utf8At65001",
                 u"\u65E5\u672C\u8A9E caf\u00E9\r\n",
                 TextEncoding::ANSI,
                 {0xE6, 0x97, 0xA5, 0xE6, 0x9C, 0xAC, 0xE8, 0xAA, 0x9E, 0x20, 0x63, 0x61, 0x66,
                  0xC3, 0xA9, 0x0D, 0x0A},
                 65001},
        SaveCase{"LoneSurrogateAt65001",
                 u"a" + std::u16string(1, char16_t(0xDC00)),
                 TextEncoding::ANSI,
                 {'a', 0xEF, 0xBF, 0xBD},
                 65001}),
    [](const testing::TestParamInfo<SaveCase>& info) { return std::string(info.param.name); });

// The load strips only the first EF BB BF and keeps the second as U+FEFF in the text. The save
// writes a mark and then encodes that character as the same three bytes, which gives back all
// seven bytes.
TEST(Lines, ASecondMarkSurvivesALoadAndASave) {
  TempDir dir;
  const Bytes file = {0xEF, 0xBB, 0xBF, 0xEF, 0xBB, 0xBF, 0x41};
  WriteBytes(dir / "f", file);
  PlainControl control;
  Lines lines(control);
  ASSERT_TRUE(lines.LoadFromFile(ToPath(dir / "f")).IsOk());
  ASSERT_TRUE(lines.SaveToFile(ToPath(dir / "f"), TextEncoding::UTF8()).IsOk());
  EXPECT_EQ(ReadBytes(dir / "f"), file);
}

TEST(Lines, ASaveKeepsTheRecordedEncoding) {
  TempDir dir;
  WriteBytes(dir / "f", {0xFF, 0xFE, 0x41, 0x00});
  PlainControl control;
  Lines lines(control);
  ASSERT_TRUE(lines.LoadFromFile(ToPath(dir / "f")).IsOk());
  ASSERT_TRUE(lines.SaveToFile(ToPath(dir / "f"), TextEncoding::ANSI()).IsOk());
  // The encoding passed to a save serves that save alone; Lines still reports the one found by the
  // load.
  EXPECT_EQ(lines.Encoding(), &TextEncoding::Unicode());
  EXPECT_EQ(ReadBytes(dir / "f"), AnsiFile({0x41}));
}

// On POSIX, replacing a file by renaming another over it needs rights on the folder, not on the
// file. A save that works that way must therefore look at the file's own mode to fail here.
TEST(Lines, ASaveOverAReadOnlyFileFailsAndKeepsItsBytes) {
  TempDir dir;
  WriteBytes(dir / "f", {'k', 'e', 'e', 'p'});
  std::filesystem::permissions(dir / "f", std::filesystem::perms::owner_read |
                                              std::filesystem::perms::group_read |
                                              std::filesystem::perms::others_read);
  PlainControl control(u"new");
  Lines lines(control);
  EXPECT_EQ(lines.SaveToFile(ToPath(dir / "f"), TextEncoding::UTF8()).Kind(),
            sys::ErrorKind::kReadOnly);
  // The extra parentheses keep the commas in the braces from being read as separate macro
  // arguments.
  EXPECT_EQ(ReadBytes(dir / "f"), (Bytes{'k', 'e', 'e', 'p'}));
}

TEST(Lines, KeepingEveryCharacterFallsBackToUtf8) {
  struct Case {
    std::uint32_t code_page;
    std::u16string text;
    Bytes file;
  };
  // Here `file` is the complete result, mark included. One character that 932 lacks moves the
  // whole text to UTF-8 with its mark, not just that character, and a near match does not count as
  // holding it. Empty text loses nothing in ANSI, so it gives an empty file at 932 and the bare
  // mark at 65001.
  const Case cases[] = {
      {932, u"\u3042", {0x82, 0xA0}},
      {932, u"a\U0001F600", {0xEF, 0xBB, 0xBF, 'a', 0xF0, 0x9F, 0x98, 0x80}},
      // best fit would be "c"
      {932, u"\u00A9", {0xEF, 0xBB, 0xBF, 0xC2, 0xA9}},
      {932, u"", {}},
      // At 65001 ANSI is UTF-8 with its mark; only a lone surrogate, which
      // UTF-8 cannot hold, makes it UTF8.
      {65001, u"a\U0001F600", {0xEF, 0xBB, 0xBF, 'a', 0xF0, 0x9F, 0x98, 0x80}},
      {65001,
       u"a" + std::u16string(1, char16_t(0xD800)),
       {0xEF, 0xBB, 0xBF, 'a', 0xEF, 0xBF, 0xBD}},
      {65001, u"", {0xEF, 0xBB, 0xBF}},
  };
  for (const Case& c : cases) {
    // Passes over this case only; a GTEST_SKIP would leave the test and drop the cases after it.
    if (SkippedHere(c.code_page))
      continue;
    TempDir dir;
    PlainControl control(c.text);
    Lines lines(control);
    ASSERT_TRUE(
        lines.SaveToFileKeepingEveryCharacter(ToPath(dir / "f"), TextEncoding::ANSI()).IsOk());
    EXPECT_EQ(ReadBytes(dir / "f"), c.file);
  }
}

// A save that writes only where the encoding holds the text exactly: where
// it does not, the file keeps its bytes and the caller is told.
TEST(SaveToFileIfItHolds, WritesOnlyAnExactText) {
  // A lone surrogate is expected to fail at each code page, so it needs no page of its own,
  // whereas U+65E5 is held at 932 and 65001 but not at 1252.
  const struct {
    std::uint32_t code_page;  // 0: every code page
    std::u16string text;
    bool held;
    Bytes file;  // the bytes when held, without ANSI's own mark
  } cases[] = {
      {0, u"abc", true, {'a', 'b', 'c'}},
      {0, u"a" + std::u16string(1, char16_t(0xD800)), false, {}},
      {932, u"\u65E5", true, {0x93, 0xFA}},
      {1252, u"caf\u00E9", true, {'c', 'a', 'f', 0xE9}},
      {1252, u"\u65E5", false, {}},
      {65001, u"\u65E5", true, {0xE6, 0x97, 0xA5}},
  };
  for (const auto& c : cases) {
    if (SkippedHere(c.code_page))
      continue;
    TempDir dir;
    const Bytes old = {'o', 'l', 'd'};
    WriteBytes(dir / "f", old);
    PlainControl control(c.text);
    // Starts as the opposite of the expected answer, so the check below passes only if the call
    // really sets it.
    bool held = !c.held;
    // Text that does not fit is not an error: the status is OK either way, and a caller must look
    // at `held` to learn whether the file was written.
    ASSERT_TRUE(
        Lines(control).SaveToFileIfItHolds(ToPath(dir / "f"), TextEncoding::ANSI(), held).IsOk());
    EXPECT_EQ(held, c.held);
    EXPECT_EQ(ReadBytes(dir / "f"), c.held ? AnsiFile(c.file) : old);
    EXPECT_EQ(test::ListFolder(dir.Path()), std::vector<std::string>{"f"});
  }
}

}  // namespace
}  // namespace dide

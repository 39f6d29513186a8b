// The text of a UTF-8 control (the Linux editor's form): loads from real
// files straight into it and saves from its bytes, held against the plain
// references of tests/fuzz/Reference.h, in whole and at every piece and
// chunk edge; the conversions of that form on exhaustive short inputs; the
// break kernel's fast form against its scalar one at every block edge.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "tests/fuzz/Reference.h"
#include "tests/support/PlainControl.h"
#include "tests/unit/TempDir.h"
#include "text/Lines.h"
#include "text/Utf8Form.h"
#include "text/Utf8FormChunks.h"
#include "text/Utf8FormLoad.h"
#include "text/simd/Kernels.h"

namespace dide {
namespace {

namespace ref = reference;
using test::Bytes;
using test::PlainControl;
using test::ReadBytes;
using test::TempDir;
using test::TextForm;
using test::ToPath;
using test::WriteBytes;

std::string AsString(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}
Bytes AsBytes(std::string_view text) {
  return Bytes(text.begin(), text.end());
}
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}
Bytes Utf16(std::u16string_view text, bool little_endian) {
  return Cat({little_endian ? Bytes{0xFF, 0xFE} : Bytes{0xFE, 0xFF},
              ref::EncodeUtf16(text, little_endian)});
}
const Bytes kMark = {0xEF, 0xBB, 0xBF};

// A control of the Linux editor's form holding `bytes`.
PlainControl Utf8Control(std::string bytes = {}) {
  PlainControl control(TextForm::kUtf8);
  control.TypeBytes(std::move(bytes));
  return control;
}
const std::u16string kD800(1, char16_t{0xD800});
const std::u16string kDBFF(1, char16_t{0xDBFF});
const std::u16string kDC00(1, char16_t{0xDC00});
const std::u16string kDFFF(1, char16_t{0xDFFF});

// What the control must hold after loading `file`, from the references.
struct Expected {
  std::string bytes;
  bool complete;
  const TextEncoding* encoding;
};
// Goes through UTF-16: the reference decodes the file, then writes the decoded text in the
// control's byte form. There a lone surrogate keeps three bytes of its own, U+D800 being ED A0 80,
// where strict UTF-8 would have to replace it.
Expected ExpectedLoad(const Bytes& file) {
  const ref::Loaded loaded = ref::Load(file);
  return {AsString(ref::EncodeUtf8Form(loaded.text)), loaded.complete, loaded.encoding};
}

// One input file, with its mark if it has one. The expected result isn't stored here but worked
// out from the bytes by the references, so a new case needs only a name and a file.
struct LoadCase {
  const char* name;
  Bytes file;
};

std::vector<LoadCase> LoadCases() {
  auto utf8 = [](std::u16string_view text) { return Cat({kMark, ref::EncodeUtf8(text)}); };
  return {
      {"empty file", {}},
      {"mark only", kMark},
      {"line and paragraph separators, NEL", utf8(u"a\u2028b\u2029c\u0085d")},
      {"Qt's frame characters", utf8(u"\uFDD0x\uFDD1")},
      {"lone CR, lone LF, CR CR LF, LF CR", utf8(u"a\rb\nc\r\r\nd\n\re")},
      {"CR at the end", utf8(u"end\r")},
      {"Japanese and a pair", utf8(u"日本語\r\n\U0001F600")},
      {"cut at U+0000", utf8(u"before\nafter")},
      {"U+0000 first", Cat({kMark, Bytes{0x00, 'x'}})},
      {"ill-formed behind the mark", Cat({kMark, AsBytes("ok"), Bytes{0xC0, 0x80}})},
      {"encoded surrogate behind the mark", Cat({kMark, Bytes{0xED, 0xA0, 0x80}})},
      {"UTF-16 LE lone surrogates", Utf16(u"a" + kD800 + u"b" + kDFFF + u"\n" + kDC00, true)},
      {"UTF-16 BE lone surrogates", Utf16(kDBFF + u"x\r" + kDC00, false)},
      {"UTF-16 pair and reversed pair", Utf16(u"\U0001F600" + kDC00 + kD800, true)},
      {"UTF-16 high then low apart", Utf16(kD800 + u"\r\n" + kDC00, true)},
      {"UTF-16 separators", Utf16(u"\u2028\u2029\u0085\uFDD0\uFDD1", false)},
      {"UTF-16 cut at U+0000", Utf16(std::u16string(u"ab\0cd", 5), true)},
      {"UTF-16 odd last byte", Cat({Utf16(u"ab", true), Bytes{0x41}})},
      {"no mark, plain ASCII", AsBytes("plain\ntext\r")},
      {"no mark, ill-formed",
       Bytes{'a', 0xE6, 0x97, '\n', 0xC0, 0x80, 'b', 0xED, 0xA0, 0x80, '\r'}},
      {"no mark, ill-formed, cut at U+0000", Bytes{0xFF, 'a', '\r', 0x00, 0xFF}},
  };
}

TEST(Utf8FormLoad, FilesLoadAsTheReferenceSays) {
  for (const LoadCase& c : LoadCases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteBytes(dir / "f.txt", c.file);
    PlainControl control = Utf8Control("old");
    Lines lines(control);
    LoadReport report;
    ASSERT_TRUE(lines.LoadFromFile(ToPath(dir / "f.txt"), &report).IsOk());
    const Expected expected = ExpectedLoad(c.file);
    EXPECT_EQ(control.Bytes(), expected.bytes);
    EXPECT_EQ(report.complete, expected.complete);
    EXPECT_EQ(lines.Encoding(), expected.encoding);
    EXPECT_EQ(control.Loads(), 1);
    EXPECT_TRUE(control.ReservedBeforeFirstPiece());
    EXPECT_EQ(control.Reserved(), expected.bytes.size());
  }
}

// Inputs made of pieces that meet every edge: characters of each length,
// breaks of each form, and (for UTF-16) lone surrogates.
std::u16string RandomText(std::mt19937& random, std::size_t length) {
  static const std::u16string kAlphabet[] = {
      u"a",  u"\u00E9", u"日",     u"\U0001F600",           u"\r", u"\n", u"\r\n",
      kD800, kDC00,     u"\u2029", std::u16string(1, u'\0')};
  std::u16string text;
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kAlphabet) - 1);
  // The last entry of the alphabet is kept for one draw in 41 and otherwise becomes "a". With 11
  // entries that makes a U+0000 about once in 451 picks, so most texts stay long enough to reach
  // several piece edges.
  std::uniform_int_distribution<int> nul(0, 40);
  // The length is a minimum: an entry of two units, a pair or CR LF, can take the text one unit
  // past it.
  while (text.size() < length) {
    std::size_t i = pick(random);
    if (i == std::size(kAlphabet) - 1 && nul(random) != 0)
      i = 0;  // a U+0000 cuts the text: rarely
    text += kAlphabet[i];
  }
  return text;
}

TEST(Utf8FormLoad, EveryPieceEdgeGivesTheSameText) {
  std::mt19937 random(12);
  for (int round = 0; round < 150; ++round) {
    const std::u16string text = RandomText(random, 20 + round);
    const bool lone_surrogates = !ref::KeepsEveryCharacter(TextEncoding::UTF8(), text);
    std::vector<Bytes> files = {Utf16(text, true), Utf16(text, false)};
    if (!lone_surrogates)
      files.push_back(Cat({kMark, ref::EncodeUtf8(text)}));
    for (const Bytes& file : files) {
      const Expected expected = ExpectedLoad(file);
      const std::size_t mark = expected.encoding->Mark().size();
      for (std::size_t piece : {8, 9, 13, 16, 31}) {
        PlainControl control(TextForm::kUtf8);
        control.SetPieceSize(piece);
        Bytes body(file.begin() + static_cast<std::ptrdiff_t>(mark), file.end());  // given back
        const LoadResult result =
            control.Load(*expected.encoding, std::as_writable_bytes(std::span(body)));
        ASSERT_TRUE(result.taken);
        ASSERT_EQ(control.Bytes(), expected.bytes) << "round " << round << ", piece " << piece;
        EXPECT_EQ(result.complete, expected.complete);
        EXPECT_EQ(control.Reserved(), expected.bytes.size());
      }
    }
  }
}

// The file's bytes handed over in pieces of their own, cut anywhere: the same
// text as in one piece, whatever the cuts.
TEST(Utf8FormLoad, BytesGivenInPiecesGiveTheSameText) {
  std::mt19937 random(31);
  std::vector<Bytes> files;
  for (const LoadCase& c : LoadCases())
    files.push_back(c.file);
  for (int round = 0; round < 60; ++round) {
    const std::u16string text = RandomText(random, 10 + round);
    files.push_back(Utf16(text, round % 2 == 0));
    if (ref::KeepsEveryCharacter(TextEncoding::UTF8(), text))
      files.push_back(Cat({kMark, ref::EncodeUtf8(text)}));
  }
  for (const Bytes& file : files) {
    const Expected expected = ExpectedLoad(file);
    const std::size_t mark = ref::Detect(file).mark_size;
    for (const std::size_t given : {1, 2, 3, 5, 7}) {
      PlainControl control(TextForm::kUtf8);
      control.SetPieceSize(8);
      Bytes body(file.begin() + static_cast<std::ptrdiff_t>(mark), file.end());
      const std::unique_ptr<TextLoad> load = control.BeginLoad(*expected.encoding, body.size());
      for (std::size_t at = 0; at < body.size(); at += given) {
        const std::size_t size = std::min(given, body.size() - at);
        ASSERT_TRUE(load->Append(std::as_writable_bytes(std::span(body.data() + at, size))));
      }
      const LoadResult result = load->Finish();
      ASSERT_TRUE(result.taken);
      ASSERT_EQ(control.Bytes(), expected.bytes)
          << testing::PrintToString(file) << " in pieces of " << given;
      // A UTF-16 file's odd last byte is left out of the text; the line
      // list, not the control, counts it as not shown.
      const bool utf16 = *expected.encoding == TextEncoding::Unicode() ||
                         *expected.encoding == TextEncoding::BigEndianUnicode();
      if (!(utf16 && body.size() % 2 != 0)) {
        EXPECT_EQ(result.complete, expected.complete);
      }
    }
  }
}

TEST(Utf8FormLoad, ABigTextComesInManyAppendsAtItsExactSize) {
  std::string line = "日本語 and English, ";
  std::string body;
  while (body.size() < (std::size_t{3} << 20))
    body += line + "\n";  // LF breaks: made CR LF on the way
  TempDir dir;
  WriteBytes(dir / "big.txt", Cat({kMark, AsBytes(body)}));
  PlainControl control(TextForm::kUtf8);
  Lines lines(control);
  LoadReport report;
  ASSERT_TRUE(lines.LoadFromFile(ToPath(dir / "big.txt"), &report).IsOk());
  EXPECT_TRUE(report.complete);
  EXPECT_GT(control.Appends(), 8u);
  // Room for the whole text, told from its first piece, and little more.
  EXPECT_GE(control.Reserved(), control.Bytes().size());
  EXPECT_LE(control.Reserved(), control.Bytes().size() + control.Bytes().size() / 64);
  EXPECT_EQ(control.Bytes(),
            AsString(ref::EncodeUtf8Form(ref::Load(ReadBytes(dir / "big.txt")).text)));
}

TEST(Utf8FormLoad, AControlOutOfMemoryKeepsItsOldText) {
  TempDir dir;
  const Bytes file = Utf16(u"a long enough text\n" + kD800, true);
  WriteBytes(dir / "f.txt", file);
  struct Shortage {
    const char* name;
    bool at_reservation;
    bool throws;
  };
  for (const Shortage& shortage :
       {Shortage{"reservation refused", true, false}, Shortage{"a piece refused", false, false},
        Shortage{"an allocation failed", true, true}}) {
    SCOPED_TRACE(shortage.name);
    PlainControl control = Utf8Control("old text");
    control.SetCapacity(5, shortage.at_reservation, shortage.throws);
    Lines lines(control);
    const sys::Status status = lines.LoadFromFile(ToPath(dir / "f.txt"));
    EXPECT_EQ(status.Kind(), sys::ErrorKind::kOutOfMemory);
    EXPECT_EQ(control.Bytes(), "old text");
    EXPECT_EQ(lines.Encoding(), &TextEncoding::Unicode());
    EXPECT_EQ(control.Loads(), 0);
  }
}

// Interesting bytes of UTF-8: every boundary of the table's ranges, breaks
// and NUL.
const unsigned char kEdgeBytes[] = {0x00, 0x0A, 0x0D, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F,
                                    0xA0, 0xAF, 0xB0, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0,
                                    0xE1, 0xED, 0xEE, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};

// Calls `check` with every sequence of zero to four edge bytes. With 26 of them that makes 1 + 26
// + 676 + 17,576 + 456,976 = 475,255 calls, so each byte added to the table costs noticeable time.
template <typename Check>
void ForEveryShortSequence(const Check& check) {
  std::vector<unsigned char> bytes;
  for (std::size_t length = 0; length <= 4; ++length) {
    // Indices into kEdgeBytes, counted up like the digits of a number with the first one turning
    // fastest.
    std::vector<std::size_t> at(length, 0);
    for (;;) {
      bytes.clear();
      for (std::size_t i : at)
        bytes.push_back(kEdgeBytes[i]);
      check(bytes);
      std::size_t k = 0;
      // Adds one and carries: for length 2, {25, 0} turns to {26, 0}, the 26 wraps to 0 and the
      // next digit goes up, giving {0, 1}.
      while (k < length && ++at[k] == std::size(kEdgeBytes))
        at[k++] = 0;
      // Every digit has wrapped, so this length is done. Length 0 gets here after its single check
      // of the empty sequence.
      if (k == length)
        break;
    }
  }
}

// The expected bytes take a detour through UTF-16, decoded leniently and encoded again. The mode
// decides how ED A0 80 counts: generalised, it is one surrogate and gives one replacement;
// ill-formed, its three bytes give three.
TEST(Utf8Form, RepairGivesOneReplacementPerMaximalSubpart) {
  ForEveryShortSequence([](const std::vector<unsigned char>& bytes) {
    for (const bool generalised : {false, true}) {
      bool lenient_exact = true;
      const std::u16string text = ref::DecodeUtf8Lenient(bytes, generalised, &lenient_exact);
      bool encode_exact = true;
      const Bytes expected = ref::EncodeUtf8(text, &encode_exact);
      // At worst each byte becomes a replacement of three bytes. The one extra gives the empty
      // input a real buffer, too.
      std::vector<unsigned char> out(3 * bytes.size() + 1);
      const Utf8Repair repair =
          RepairUtf8(bytes.data(), bytes.size(), out.data(),
                     generalised ? Surrogates::kGeneralised : Surrogates::kIllFormed);
      ASSERT_EQ(Bytes(out.data(), repair.end), expected) << testing::PrintToString(bytes);
      // Either step can lose something: a generalised surrogate decodes exactly and is replaced
      // only on encoding, so both flags are needed.
      ASSERT_EQ(repair.exact, lenient_exact && encode_exact) << testing::PrintToString(bytes);
    }
  });
}

TEST(Utf8Form, ControlBytesReadAsUtf16AsTheReferenceSays) {
  ForEveryShortSequence([](const std::vector<unsigned char>& bytes) {
    bool exact = true;
    const std::u16string expected = ref::DecodeUtf8Lenient(bytes, true, &exact);
    const std::string text(bytes.begin(), bytes.end());
    ASSERT_EQ(Utf16FromUtf8Form(text), expected) << testing::PrintToString(bytes);
    // UTF-16 never needs more units than there are bytes: four bytes make at most two units, and
    // an ill-formed byte makes one.
    std::u16string out(bytes.size(), u'\0');
    ASSERT_EQ(Utf16FromUtf8Form(bytes.data(), bytes.size(), out.data()).exact, exact);
  });
}

// Neighbours matter, not only single units: U+D800 before U+DC00 must give the four bytes F0 90 80
// 80, while in the reverse order each keeps three bytes. The way back must then restore the very
// same units.
TEST(Utf8Form, Utf16MakesTheGeneralisedFormAtEveryPosition) {
  const std::u16string kUnits[] = {u"a",  u"\r", u"\u00E9", u"\u65E5", kD800,        kDBFF,
                                   kDC00, kDFFF, u"\uFFFD", u"\uFEFF", u"\U0001F600"};
  // Short mixes, and one unit of each kind at every position of a text long
  // enough for the fast kernels.
  std::vector<std::u16string> texts;
  // 11 kinds in three places make 1,331 texts.
  for (const auto& a : kUnits)
    for (const auto& b : kUnits)
      for (const auto& c : kUnits)
        texts.push_back(a + b + c);
  // Another 770 texts. The unit stands between one-byte characters before it and three-byte ones
  // after it, so both its offset and the point where the ASCII run ends move along.
  for (const auto& unit : kUnits)
    for (std::size_t at = 0; at < 70; ++at)
      texts.push_back(std::u16string(at, u'x') + unit + std::u16string(70 - at, u'\u3042'));
  for (const std::u16string& text : texts) {
    ASSERT_EQ(AsBytes(Utf8FormFromUtf16(text)), ref::EncodeUtf8Form(text));
    // and back, the same units
    ASSERT_EQ(Utf16FromUtf8Form(Utf8FormFromUtf16(text)), text);
  }
}

TEST(Utf8Form, CutsKeepCharactersBreakPairsAndSurrogatePairsWhole) {
  // A generalised high and low surrogate make one character in UTF-16 and
  // must not be parted by a chunk's end, no more than CR LF.
  const std::string text =
      "abc\xED\xA0\x80\xED\xB0\x80"
      "d\r\n\xF0\x9F\x98\x80"
      "e";
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  // Pairs of a wanted position and the cut expected for it, which is never later. The surrogates
  // take bytes 3 to 8, so 6, the place between them, goes back to 3; CR LF takes 10 and 11, so 11
  // goes back to 10; the four-byte character at 12 pulls 13 to 15 back to 12. A position that
  // parts nothing, such as 9 or 16, stays.
  const std::size_t cuts[][2] = {{4, 3},   {5, 3},   {6, 3},   {7, 3},   {8, 3},
                                 {9, 9},   {10, 10}, {11, 10}, {12, 12}, {13, 12},
                                 {14, 12}, {15, 12}, {16, 16}};
  for (const auto& [at, cut] : cuts)
    EXPECT_EQ(Utf8Cut(bytes, text.size(), at), cut) << "at " << at;
}

// Bytes a user can leave in the control, at every chunk edge.
std::string RandomControlBytes(std::mt19937& random, std::size_t length) {
  // Whole characters and broken ones, which can also join up: ED A0 followed by 80 is a complete
  // surrogate again, and a high one followed by a low one counts as a single character.
  static const char* const kFragments[] = {
      "a",    "\xC3\xA9",     "\xE6\x97\xA5", "\xF0\x9F\x98\x80",
      "\r\n", "\xED\xA0\x80", "\xED\xB0\x80", "\xED\xA0",
      "\x80", "\xE6\x97",     "\xF0\x9F",     "\xFF"};
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kFragments) - 1);
  // The result can be up to three bytes longer than asked, since the longest fragment has four.
  std::string bytes;
  while (bytes.size() < length)
    bytes += kFragments[pick(random)];
  return bytes;
}

TEST(Utf8FormSave, ChunksGiveTheReferenceBytesAtEveryEdge) {
  std::mt19937 random(21);
  // The encodings that write this form: ANSI is UTF-8 on Linux.
  const TextEncoding* encodings[] = {&TextEncoding::UTF8(), &TextEncoding::ANSI()};
  for (int round = 0; round < 200; ++round) {
    const std::string bytes = RandomControlBytes(random, 10 + round);
    bool read_exact = true;
    const std::u16string text = ref::DecodeUtf8Lenient(AsBytes(bytes), true, &read_exact);
    for (const TextEncoding* encoding : encodings) {
      const ref::Encoded expected = ref::Encode(*encoding, text);
      for (std::size_t chunk : {8, 11, 17, 64, 1 << 20}) {
        Bytes written;
        bool exact = true;
        ASSERT_TRUE(EncodeUtf8FormInChunks(
            bytes, *encoding,
            [&](std::span<const std::byte> part, bool exact_so_far) {
              const auto* p = reinterpret_cast<const unsigned char*>(part.data());
              written.insert(written.end(), p, p + part.size());
              exact = exact_so_far;
              return true;
            },
            chunk));
        ASSERT_EQ(written, expected.bytes) << "round " << round << ", chunk " << chunk;
        EXPECT_EQ(exact, read_exact && expected.exact);
      }
    }
  }
}

// What the user can leave in the control and what a save writes of it, in
// UTF-8 with the mark (as ANSI is at code page 65001, too).
struct SaveCase {
  const char* name;
  std::string control;
  Bytes utf8;  // after the mark
};

TEST(Utf8FormSave, LeftoversOfCharactersAreWrittenAsReplacement) {
  const SaveCase cases[] = {
      {"well-formed, written as it is", "a\xE6\x97\xA5\r\n", AsBytes("a\xE6\x97\xA5\r\n")},
      {"a lone surrogate", "x\xED\xA0\x80y", AsBytes("x\xEF\xBF\xBDy")},
      {"a high and a low surrogate side by side: one character", "\xED\xA0\xBD\xED\xB8\x80",
       AsBytes("\xF0\x9F\x98\x80")},
      {"the low before the high: two", "\xED\xB0\x80\xED\xA0\x80",
       AsBytes("\xEF\xBF\xBD\xEF\xBF\xBD")},
      {"the first two bytes of a surrogate", "\xED\xA0", AsBytes("\xEF\xBF\xBD\xEF\xBF\xBD")},
      {"the last two bytes of a surrogate", "\xA0\x80z", AsBytes("\xEF\xBF\xBD\xEF\xBF\xBDz")},
      {"a cut three-byte character", "\xE6\x97!", AsBytes("\xEF\xBF\xBD!")},
      {"a U+0000 that got in ends the text", std::string("ab\0cd", 5), AsBytes("ab")},
  };
  for (const SaveCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    PlainControl control = Utf8Control(c.control);
    Lines lines(control);
    ASSERT_TRUE(
        lines.SaveToFileKeepingEveryCharacter(ToPath(dir / "f.txt"), TextEncoding::UTF8()).IsOk());
    EXPECT_EQ(ReadBytes(dir / "f.txt"), Cat({kMark, c.utf8}));
  }
}

TEST(Utf8FormSave, TheKeepEveryCharacterRuleSeesLostCharacters) {
  // ANSI, UTF-8 with its mark here, writes a character the save could not
  // keep as UTF-8 does.
  TempDir dir;
  PlainControl control = Utf8Control("ok \xED\xA0");
  Lines lines(control);
  ASSERT_TRUE(
      lines.SaveToFileKeepingEveryCharacter(ToPath(dir / "f.txt"), TextEncoding::ANSI()).IsOk());
  EXPECT_EQ(ReadBytes(dir / "f.txt"), Cat({kMark, AsBytes("ok \xEF\xBF\xBD\xEF\xBF\xBD")}));
}

TEST(Utf8FormSave, AFileLoadedAndSavedComesBackAsTheReferenceWritesIt) {
  for (const LoadCase& c : LoadCases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteBytes(dir / "in.txt", c.file);
    PlainControl control(TextForm::kUtf8);
    Lines lines(control);
    ASSERT_TRUE(lines.LoadFromFile(ToPath(dir / "in.txt")).IsOk());
    ASSERT_TRUE(lines
                    .SaveToFileKeepingEveryCharacter(ToPath(dir / "out.txt"),
                                                     *lines.Encoding() == TextEncoding::UTF8()
                                                         ? TextEncoding::UTF8()
                                                         : TextEncoding::ANSI())
                    .IsOk());
    const ref::Loaded loaded = ref::Load(c.file);
    EXPECT_EQ(ReadBytes(dir / "out.txt"), ref::WorkingFileFor(loaded.encoding, loaded.text));
  }
}

TEST(Utf8FormLines, TheLineListWorksOnTheControlsText) {
  PlainControl control(TextForm::kUtf8);
  Lines lines(control);
  EXPECT_EQ(lines.Add(u"10"), 0);
  EXPECT_EQ(lines.Add(u"日本"), 1);
  EXPECT_EQ(lines.Count(), 2);
  EXPECT_EQ(lines[1], u"日本");
  EXPECT_EQ(control.Bytes(), "10\r\n\xE6\x97\xA5\xE6\x9C\xAC\r\n");
}

TEST(Utf8Breaks, TheFastFormMatchesTheScalarOneAtEveryBlockEdge) {
  // Every size up to past two blocks, a break of each form at each place.
  const std::string breaks[] = {"\r", "\n", "\r\n", "\n\r", "\r\r"};
  for (std::size_t size = 0; size < 40; ++size) {
    for (std::size_t at = 0; at <= size; ++at) {
      for (const std::string& brk : breaks) {
        std::string text(size, 'x');
        text.insert(at, brk);
        const auto* in = reinterpret_cast<const unsigned char*>(text.data());
        std::vector<unsigned char> scalar(2 * text.size()), fast(2 * text.size());
        const std::size_t scalar_size = static_cast<std::size_t>(
            simd::CopyUtf8BreaksScalar(in, text.size(), scalar.data()) - scalar.data());
        // The scalar form against the reference's rule.
        std::u16string wide(text.begin(), text.end());
        const std::u16string normal = ref::NormaliseLineBreaks(wide);
        ASSERT_EQ(std::u16string(scalar.begin(), scalar.begin() + scalar_size), normal);
        for (const simd::Kernels& kernels : simd::AvailableKernels()) {
          const std::size_t fast_size = static_cast<std::size_t>(
              kernels.copy_utf8_breaks(in, text.size(), fast.data()) - fast.data());
          ASSERT_EQ(fast_size, scalar_size) << kernels.name;
          ASSERT_EQ(std::memcmp(fast.data(), scalar.data(), scalar_size), 0)
              << kernels.name << ", size " << size << ", at " << at;
        }
      }
    }
  }
}

}  // namespace
}  // namespace dide

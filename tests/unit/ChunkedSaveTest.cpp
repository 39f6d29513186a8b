// A save made chunk by chunk, on real files: the file must hold exactly the
// bytes of the whole text encoded at once (with the same choice of encoding
// and mark), whatever the chunk size, wherever a chunk ends: a
// surrogate pair or a CR LF pair across a chunk's end, a character that only
// UTF-8 keeps in a late chunk, an empty text, a write that fails halfway.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "sys/AnsiCodePage.h"
#include "tests/fuzz/Reference.h"
#include "tests/support/PlainControl.h"
#include "tests/unit/TempDir.h"
#include "text/AnsiCodec.h"
#include "text/Lines.h"
#include "text/TextChunks.h"

#if !defined(_WIN32)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

namespace dide {
namespace {

using test::Bytes;
using test::ListFolder;
using test::PlainControl;
using test::ReadBytes;
using test::TempDir;
using test::ToPath;
using test::WriteBytes;

constexpr std::size_t kChunk = kSaveChunkUnits;
// Halves of a surrogate pair, to stand alone.
const std::u16string kHigh(1, char16_t{0xD800});
const std::u16string kLow(1, char16_t{0xDC00});

Bytes ToBytes(std::span<const std::byte> bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  return Bytes(p, p + bytes.size());
}

// The whole text encoded at once by the plain forms; ANSI in a code page
// other than 65001 (Windows') by the system's own conversion, which the
// plain forms do not stand for.
reference::Encoded WholeText(const TextEncoding& encoding, std::u16string_view text) {
  if (encoding == TextEncoding::ANSI() && !AnsiCodec::System().IsUtf8()) {
    const sys::AnsiBytes ansi = sys::TextToAnsi(encoding.CodePage(), text);
    return {ToBytes(ansi.bytes.Span()), ansi.exact};
  }
  return reference::Encode(encoding, text);
}

// What a save of the whole text at once writes: the preferred encoding, or
// UTF-8 where that would lose a character or read back as marked.
Bytes WholeSave(std::u16string_view text, const TextEncoding& preferred,
                bool keep_every_character) {
  const TextEncoding* encoding = &preferred;
  reference::Encoded encoded = WholeText(preferred, text);
  if (keep_every_character && preferred != TextEncoding::UTF8() &&
      (!encoded.exact ||
       (preferred.Mark().empty() && reference::Detect(encoded.bytes).mark_size != 0))) {
    encoding = &TextEncoding::UTF8();
    encoded = WholeText(TextEncoding::UTF8(), text);
  }
  Bytes bytes = ToBytes(encoding->Mark());
  bytes.insert(bytes.end(), encoded.bytes.begin(), encoded.bytes.end());
  return bytes;
}

// Lines of ASCII and Japanese of every length, CR LF between them, and
// `extra` once after `extra_at` units.
std::u16string MixedText(std::size_t units, std::u16string_view extra = {},
                         std::size_t extra_at = 0) {
  std::u16string text;
  unsigned seed = 7;
  while (text.size() < units) {
    seed = seed * 1103515245u + 12345u;
    const std::size_t length = (seed >> 16) % 70;
    for (std::size_t i = 0; i < length; ++i)
      text += (seed >> (i % 16)) & 1 ? u'a' + static_cast<char16_t>(i % 26) : u'\u65E5';
    if (!extra.empty() && text.size() >= extra_at && text.size() - length < extra_at + 1)
      text += extra;
    text += u"\r\n";
  }
  return text;
}

struct SaveCase {
  const char* name;
  std::u16string text;  // CR LF form
  const TextEncoding& (*preferred)();
  bool keep_every_character;
  // The ANSI code page the case is about (what it keeps and what it falls
  // back on differs by code page); 0 for a case that holds in every one.
  std::uint32_t only_at;
};

std::vector<SaveCase> SaveCases() {
  const std::u16string pad(kChunk - 1, u'x');
  return {
      {"mixed, UTF-8", MixedText(3 * kChunk + 123), TextEncoding::UTF8, true, 0},
      {"mixed, ANSI kept", MixedText(3 * kChunk + 123), TextEncoding::ANSI, true, 932},
      {"mixed, ANSI as it is", MixedText(2 * kChunk + 5, u"\u00A9", kChunk), TextEncoding::ANSI,
       false, 932},
      {"mixed, UTF-16", MixedText(2 * kChunk + 9, u"\U0001F600", kChunk - 1), TextEncoding::Unicode,
       true, 0},
      {"mixed, UTF-16 big-endian", MixedText(kChunk + 9), TextEncoding::BigEndianUnicode, true, 0},
      {"a pair across the first chunk's end, UTF-8", pad + u"\U0001F600z\r\n", TextEncoding::UTF8,
       true, 0},
      {"a pair across the second chunk's end, UTF-8", pad + pad + u"\r\n\U0001F600",
       TextEncoding::UTF8, true, 0},
      {"a pair across a chunk's end, ANSI falls back", pad + u"\U0001F600", TextEncoding::ANSI,
       true, 932},
      {"lone halves at chunk ends", pad + kHigh + u"x" + pad + kLow + pad + kHigh,
       TextEncoding::UTF8, true, 0},
      {"CR LF across the first chunk's end", pad + u"\r\n" + pad, TextEncoding::UTF8, true, 0},
      {"a character only UTF-8 keeps in the last chunk",
       MixedText(4 * kChunk, u"\u00A9", 4 * kChunk), TextEncoding::ANSI, true, 932},
      {"a pair only UTF-8 keeps in a late chunk", MixedText(3 * kChunk, u"\U0001F600", 2 * kChunk),
       TextEncoding::ANSI, true, 932},
      {"empty, UTF-8", u"", TextEncoding::UTF8, true, 0},
      {"empty, ANSI", u"", TextEncoding::ANSI, true, 0},
      // U+F8F3 U+F8F2 is FF FE in code page 932: read back as UTF-16.
      {"ANSI bytes that read as a mark", u"\uF8F3\uF8F2", TextEncoding::ANSI, true, 932},
      {"ANSI bytes that begin like a mark", u"\uF8F3", TextEncoding::ANSI, true, 932},
      // At 65001 the ANSI bytes are UTF-8 after its mark: all but a lone
      // surrogate is kept.
      {"mixed, ANSI at 65001 kept", MixedText(3 * kChunk + 123, u"\u00A9\U0001F600", kChunk),
       TextEncoding::ANSI, true, 65001},
      {"a lone surrogate in a late chunk, ANSI at 65001 falls back",
       MixedText(3 * kChunk, kHigh, 2 * kChunk), TextEncoding::ANSI, true, 65001},
      {"a lone surrogate, ANSI at 65001 as it is", MixedText(kChunk + 9, kLow, 5),
       TextEncoding::ANSI, false, 65001},
      {"a leading U+FEFF, ANSI at 65001", u"\uFEFFa", TextEncoding::ANSI, true, 65001},
  };
}

void PrintTo(const SaveCase& c, std::ostream* os) {
  *os << c.name;
}

class ChunkedSaveTest : public testing::TestWithParam<SaveCase> {};

TEST_P(ChunkedSaveTest, FileHoldsWhatTheWholeTextEncodedAtOnceGives) {
  const SaveCase& c = GetParam();
  if (c.only_at != 0 && TextEncoding::ANSI().CodePage() != c.only_at)
    GTEST_SKIP() << "needs code page " << c.only_at;
  const Bytes expected = WholeSave(c.text, c.preferred(), c.keep_every_character);

  for (const std::size_t chunk :
       {std::size_t{2}, std::size_t{7}, kChunk - 1, kChunk + 1, std::size_t{0}}) {
    if (chunk == 2 && c.text.size() > 2 * kChunk)
      continue;  // long texts a unit or two at a time would only take long
    SCOPED_TRACE(testing::Message() << "chunks of " << chunk);
    TempDir dir;
    WriteBytes(dir / "f", {'o', 'l', 'd'});
    PlainControl control(c.text);
    control.SetChunkSize(chunk);
    Lines lines(control);
    const sys::Status status =
        c.keep_every_character
            ? lines.SaveToFileKeepingEveryCharacter(ToPath(dir / "f"), c.preferred())
            : lines.SaveToFile(ToPath(dir / "f"), c.preferred());
    ASSERT_TRUE(status.IsOk()) << status.Message();
    EXPECT_EQ(ReadBytes(dir / "f"), expected);
    EXPECT_EQ(ListFolder(dir.Path()), std::vector<std::string>{"f"});
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ChunkedSaveTest, testing::ValuesIn(SaveCases()));

TEST(ChunkedSave, AnEmptyTextSavesTheMarkAlone) {
  TempDir dir;
  WriteBytes(dir / "f", {'o', 'l', 'd'});
  PlainControl control;
  ASSERT_TRUE(Lines(control).SaveToFile(ToPath(dir / "f"), TextEncoding::UTF8()).IsOk());
  EXPECT_EQ(ReadBytes(dir / "f"), (Bytes{0xEF, 0xBB, 0xBF}));
}

#if !defined(_WIN32)
// Runs `body` in a child process that may write files of at most `limit`
// bytes, and returns its result.
int WithFileSizeLimit(rlim_t limit, const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
    const rlimit limits{limit, limit};
    setrlimit(RLIMIT_FSIZE, &limits);
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

TEST(ChunkedSave, AWriteThatFailsHalfwayLeavesTheFileAsItWas) {
  struct Case {
    const char* name;
    std::u16string text;
  };
  // The limit lets the first chunks through and stops a later one.
  const rlim_t limit = 3 * kChunk;
  const Case cases[] = {
      {"in the first encoding", MixedText(8 * kChunk)},
      // A lone surrogate has exact bytes in no ANSI code page.
      {"in UTF-8 for a lone surrogate", MixedText(8 * kChunk, kHigh, kChunk + kChunk / 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const Bytes old{'o', 'l', 'd'};
    WriteBytes(dir / "VUV_TEMP.TXT", old);
    const int kind = WithFileSizeLimit(limit, [&] {
      PlainControl control(c.text);
      return static_cast<int>(
          Lines(control)
              .SaveToFileKeepingEveryCharacter(ToPath(dir / "VUV_TEMP.TXT"), TextEncoding::ANSI())
              .Kind());
    });
    EXPECT_EQ(kind, static_cast<int>(sys::ErrorKind::kNoSpace));
    EXPECT_EQ(ReadBytes(dir / "VUV_TEMP.TXT"), old);
    EXPECT_EQ(ListFolder(dir.Path()), std::vector<std::string>{"VUV_TEMP.TXT"});
  }
}

#endif

// The chunks themselves: joined they are the text; none but the last is
// shorter than a chunk less one unit or longer than a chunk; none ends
// between the halves of a pair or of a CR LF.
TEST(TextChunks, ChunksNeverSplitAPairAndJoinUpToTheText) {
  const std::u16string texts[] = {
      u"ab\U0001F600cd\U0001F600\U0001F600e\r\nf\r\n\r\ng\U0001F600\r\n",
      u"\r\n\r\n\r\n\r\n\r\n\r\n\r\n",
      u"\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600",
      u"a\rb\nc\r\r\n\n" + kHigh + kHigh + kLow + kLow + u"\r",
  };
  for (const std::u16string& text : texts) {
    for (std::size_t chunk_units = 2; chunk_units <= 5; ++chunk_units) {
      std::vector<std::u16string> chunks;
      ASSERT_TRUE(ForEachChunk(text, chunk_units, [&](std::u16string_view chunk) {
        chunks.emplace_back(chunk);
        return true;
      }));

      std::u16string joined;
      for (std::size_t i = 0; i < chunks.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "chunks of " << chunk_units << ", chunk " << i);
        joined += chunks[i];
        EXPECT_LE(chunks[i].size(), chunk_units);
        if (i + 1 == chunks.size())
          continue;
        EXPECT_GE(chunks[i].size(), chunk_units - 1);
        const char16_t last = chunks[i].back();
        const char16_t next = chunks[i + 1].front();
        EXPECT_FALSE(last >= 0xD800 && last <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF);
        EXPECT_FALSE(last == u'\r' && next == u'\n');
      }
      EXPECT_EQ(joined, text);
    }
  }
}

TEST(TextChunks, ATakerThatStopsGetsNoMore) {
  const std::u16string text(100, u'a');
  int calls = 0;
  EXPECT_FALSE(ForEachChunk(text, 8, [&](std::u16string_view) { return ++calls < 3; }));
  EXPECT_EQ(calls, 3);
}

}  // namespace
}  // namespace dide

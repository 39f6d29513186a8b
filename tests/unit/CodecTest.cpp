#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/Reference.h"
#include "text/ChunkEncoder.h"
#include "text/DetectEncoding.h"
#include "text/Utf16Form.h"
#include "util/Utf8.h"

namespace dide {
namespace {

using Bytes = std::vector<unsigned char>;

std::span<const std::byte> View(const Bytes& bytes) {
  return {reinterpret_cast<const std::byte*>(bytes.data()), bytes.size()};
}

// What a load makes of the bytes after the mark.
DecodedText Load(const TextEncoding& encoding, const Bytes& bytes) {
  return DecodeForControl(encoding, View(bytes));
}

// What a save writes for a text, without the mark, in one chunk.
struct Saved {
  Bytes bytes;
  bool exact = true;
};
Saved Save(const TextEncoding& encoding, std::u16string_view text) {
  ChunkEncoder encoder(encoding);
  const std::span<const std::byte> bytes = encoder.Encode(text);
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  return {Bytes(p, p + bytes.size()), encoder.Exact()};
}

struct DetectCase {
  Bytes bytes;
  const TextEncoding& (*encoding)();
  std::size_t skipped;
};

TEST(DetectEncoding, TakesTheFirstWholeMark) {
  const DetectCase cases[] = {
      {{}, TextEncoding::ANSI, 0},
      {{0xEF, 0xBB, 0xBF}, TextEncoding::UTF8, 3},
      {{0xEF, 0xBB}, TextEncoding::ANSI, 0},
      {{0xEF, 0xBB, 0xBF, 0xEF, 0xBB, 0xBF}, TextEncoding::UTF8, 3},
      {{0xFF, 0xFE}, TextEncoding::Unicode, 2},
      {{0xFF, 0xFE, 0x00, 0x00}, TextEncoding::Unicode, 2},
      {{0xFE, 0xFF, 0x00, 0x41}, TextEncoding::BigEndianUnicode, 2},
      {{0xFF}, TextEncoding::ANSI, 0},
      {{0x41, 0xEF, 0xBB, 0xBF}, TextEncoding::ANSI, 0},
  };
  for (const DetectCase& c : cases) {
    const DetectedEncoding detected = DetectEncoding(View(c.bytes));
    EXPECT_EQ(detected.encoding, &c.encoding()) << testing::PrintToString(c.bytes);
    EXPECT_EQ(detected.mark_size, c.skipped) << testing::PrintToString(c.bytes);
  }
}

TEST(TextEncoding, MembersAreDistinctAndCarryTheirMarks) {
  const TextEncoding* all[] = {&TextEncoding::UTF8(),    &TextEncoding::UTF7(),
                               &TextEncoding::Unicode(), &TextEncoding::BigEndianUnicode(),
                               &TextEncoding::ASCII(),   &TextEncoding::ANSI()};
  for (const TextEncoding* a : all) {
    for (const TextEncoding* b : all)
      EXPECT_EQ(*a == *b, a == b);
  }
  EXPECT_EQ(TextEncoding::UTF8().CodePage(), 65001u);
  EXPECT_EQ(TextEncoding::Unicode().CodePage(), 1200u);
  EXPECT_EQ(TextEncoding::BigEndianUnicode().CodePage(), 1201u);
  EXPECT_EQ(TextEncoding::UTF8().Mark().size(), 3u);
  EXPECT_EQ(TextEncoding::UTF7().Mark().size(), 0u);
  EXPECT_EQ(TextEncoding::ASCII().Mark().size(), 0u);
  // The ANSI mark exists only where the ANSI code page is UTF-8.
  EXPECT_EQ(TextEncoding::ANSI().Mark().size(), TextEncoding::ANSI().CodePage() == 65001 ? 3u : 0u);
}

struct Utf8Case {
  Bytes bytes;
  bool well_formed;
  std::u16string text;  // when well formed
};

TEST(Utf8Load, AnyIllFormedSequenceEmptiesTheText) {
  const Utf8Case cases[] = {
      {{}, true, u""},
      {{0x41, 0x42}, true, u"AB"},
      {{0xC3, 0xA9}, true, u"\u00E9"},
      {{0xE3, 0x81, 0x82}, true, u"\u3042"},
      {{0xEF, 0xBB, 0xBF, 0x41}, true, u"\uFEFFA"},
      {{0xF0, 0x9F, 0x98, 0x80}, true, u"\U0001F600"},
      {{0xF4, 0x8F, 0xBF, 0xBF}, true, u"\U0010FFFF"},
      {{0xED, 0x9F, 0xBF}, true, u"\uD7FF"},
      {{0xEE, 0x80, 0x80}, true, u"\uE000"},
      {{0x00}, true, std::u16string(1, u'\0')},
      {{0x41, 0x80, 0x42}, false, u""},        // stray continuation byte
      {{0xC3}, false, u""},                    // truncated at the end
      {{0xE3, 0x81}, false, u""},              // truncated at the end
      {{0xE3, 0x81, 0x41}, false, u""},        // truncated in the middle
      {{0xC0, 0x80}, false, u""},              // overlong U+0000
      {{0xC1, 0xBF}, false, u""},              // overlong
      {{0xE0, 0x9F, 0xBF}, false, u""},        // overlong three bytes
      {{0xF0, 0x8F, 0xBF, 0xBF}, false, u""},  // overlong four bytes
      {{0xED, 0xA0, 0x80}, false, u""},        // encoded surrogate D800
      {{0xED, 0xBF, 0xBF}, false, u""},        // encoded surrogate DFFF
      {{0xF4, 0x90, 0x80, 0x80}, false, u""},  // above U+10FFFF
      {{0xF5, 0x80, 0x80, 0x80}, false, u""},  // above U+10FFFF
      {{0xFF}, false, u""},                    // never in UTF-8
      {{0xF0, 0x9F, 0x98}, false, u""},        // truncated four-byte
  };
  for (const Utf8Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    const DecodedText loaded = Load(TextEncoding::UTF8(), c.bytes);
    // The control's text ends before a U+0000, and the load then fell short.
    const std::size_t nul = c.text.find(u'\0');
    EXPECT_EQ(loaded.text, c.text.substr(0, nul));
    EXPECT_EQ(loaded.complete, c.well_formed && nul == std::u16string::npos);
    EXPECT_EQ(reference::DecodeUtf8(c.bytes).has_value(), c.well_formed);
  }
}

TEST(Utf8Load, AnIllFormedByteInsideOrAfterAnAsciiBlockIsFound) {
  // The fast loops take 64 bytes at a time (the SSE2 one in four vectors of
  // 16); three blocks and a tail, the fault at every offset, so that it sits
  // at every place of a vector, at each block's edges and in the tail.
  constexpr std::size_t kSize = 3 * 64 + 7;
  for (std::size_t at = 0; at < kSize; ++at) {
    Bytes bytes(kSize, 'a');
    bytes[at] = 0x80;
    EXPECT_FALSE(Load(TextEncoding::UTF8(), bytes).complete) << at;
    EXPECT_TRUE(Load(TextEncoding::UTF8(), bytes).text.empty()) << at;
    bytes[at] = 0xE3;  // a truncated lead byte
    EXPECT_FALSE(Load(TextEncoding::UTF8(), bytes).complete) << at;
    bytes[at] = 'b';
    EXPECT_EQ(Load(TextEncoding::UTF8(), bytes).text.size(), kSize) << at;
  }
}

TEST(Utf8, EveryScalarValueRoundTrips) {
  // Every scalar value but U+0000, which ends a control's text, and CR and
  // LF, which a load makes a pair.
  std::u16string text;
  for (std::uint32_t cp = 1; cp <= 0x10FFFF; ++cp) {
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp == 0x0A || cp == 0x0D)
      continue;
    if (cp < 0x10000) {
      text.push_back(static_cast<char16_t>(cp));
    } else {
      text.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      text.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    }
  }
  const Saved saved = Save(TextEncoding::UTF8(), text);
  EXPECT_TRUE(saved.exact);
  // 125 one-byte, 1920 two-byte, 61440 three-byte and 1048576 four-byte values.
  EXPECT_EQ(saved.bytes.size(), 125u + 1920u * 2 + 61440u * 3 + 1048576u * 4);
  EXPECT_TRUE(saved.bytes == reference::EncodeUtf8(text));
  const DecodedText back = Load(TextEncoding::UTF8(), saved.bytes);
  EXPECT_TRUE(back.complete);
  EXPECT_TRUE(back.text == text);
}

// The short texts' conversion (messages, paths) against the plain reference.
TEST(Utf8Of, WritesWhatTheReferenceWrites) {
  const std::u16string texts[] = {
      u"",
      u"A~",
      u"\u00E9\u07FF",
      u"\u0800\u65E5\uFFFF",
      u"\U0001F600x",
      u"a\xD800"
      u"z",
      u"\xDC00\xD800",
      u"x\xDBFF",
      u"\xD800\xD800\xDC00",
  };
  for (const std::u16string& text : texts) {
    bool exact = true;
    const Bytes want = reference::EncodeUtf8(text, &exact);
    const std::string got = Utf8Of(text);
    EXPECT_EQ(Bytes(got.begin(), got.end()), want) << got;
  }
}

TEST(Utf8Save, LoneSurrogatesBecomeTheReplacementCharacter) {
  struct Case {
    std::u16string text;
    Bytes bytes;
    bool exact;
  };
  const Case cases[] = {
      {u"", {}, true},
      {u"50\r\n7\r\n", {0x35, 0x30, 0x0D, 0x0A, 0x37, 0x0D, 0x0A}, true},
      {u"\U0001F600", {0xF0, 0x9F, 0x98, 0x80}, true},
      {std::u16string(1, char16_t(0xD800)), {0xEF, 0xBF, 0xBD}, false},
      {std::u16string(1, char16_t(0xDC00)), {0xEF, 0xBF, 0xBD}, false},
      {std::u16string{char16_t(0xDC00), char16_t(0xD800)},
       {0xEF, 0xBF, 0xBD, 0xEF, 0xBF, 0xBD},
       false},
      {std::u16string{u'a', char16_t(0xD800)}, {0x61, 0xEF, 0xBF, 0xBD}, false},
  };
  for (const Case& c : cases) {
    const Saved saved = Save(TextEncoding::UTF8(), c.text);
    EXPECT_EQ(saved.bytes, c.bytes);
    EXPECT_EQ(saved.exact, c.exact);
  }
}

TEST(Utf16, CodeUnitsAreTakenAsTheyAre) {
  const Bytes le = {0x41, 0x00, 0x00, 0xD8, 0x42};  // odd byte ignored, lone surrogate kept
  const DecodedText odd = Load(TextEncoding::Unicode(), le);
  EXPECT_EQ(odd.text, (std::u16string{u'A', char16_t(0xD800)}));
  EXPECT_TRUE(odd.complete);
  const Bytes be = {0x00, 0x41, 0x30, 0x42};
  EXPECT_EQ(Load(TextEncoding::BigEndianUnicode(), be).text, u"A\u3042");
  const std::u16string lone{u'A', char16_t(0xDC00), u'\u3042'};
  EXPECT_EQ(Save(TextEncoding::Unicode(), lone).bytes, (Bytes{0x41, 0x00, 0x00, 0xDC, 0x42, 0x30}));
  EXPECT_EQ(Save(TextEncoding::BigEndianUnicode(), lone).bytes,
            (Bytes{0x00, 0x41, 0xDC, 0x00, 0x30, 0x42}));
  EXPECT_TRUE(Save(TextEncoding::Unicode(), lone).exact);
}

TEST(Ansi, DecodesAndEncodesThroughTheCodePage) {
  if (TextEncoding::ANSI().CodePage() != 932)
    GTEST_SKIP() << "needs code page 932";
  const Bytes sjis = {0x82, 0xA0, 0x41, 0x83, 0x41};  // "あAア"
  const DecodedText decoded = Load(TextEncoding::ANSI(), sjis);
  EXPECT_EQ(decoded.text, u"\u3042A\u30A2");
  EXPECT_TRUE(decoded.complete);

  const DecodedText undefined = Load(TextEncoding::ANSI(), Bytes{0x41, 0xA0});
  EXPECT_EQ(undefined.text, u"A\uF8F0");
  EXPECT_FALSE(undefined.complete);

  const Saved exact = Save(TextEncoding::ANSI(), u"\u3042A\u30A2");
  EXPECT_EQ(exact.bytes, sjis);
  EXPECT_TRUE(exact.exact);
  const Saved best_fit = Save(TextEncoding::ANSI(), u"\u00A9\u00AB");
  EXPECT_EQ(best_fit.bytes, (Bytes{0x63, 0x81, 0xE1}));
  EXPECT_FALSE(best_fit.exact);
  const Saved none = Save(TextEncoding::ANSI(), u"\u20AC");
  EXPECT_EQ(none.bytes, (Bytes{0x3F}));
  EXPECT_FALSE(none.exact);
}

TEST(Codec, EncodingsThisProgramNeverUsesGiveNothing) {
  EXPECT_TRUE(Save(TextEncoding::UTF7(), u"abc").bytes.empty());
  EXPECT_FALSE(Save(TextEncoding::ASCII(), u"abc").exact);
  const DecodedText never = Load(TextEncoding::UTF7(), Bytes{0x41});
  EXPECT_TRUE(never.text.empty());
  EXPECT_FALSE(never.complete);
}

}  // namespace
}  // namespace dide

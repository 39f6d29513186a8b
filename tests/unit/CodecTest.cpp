#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "text/Codec.h"
#include "text/Utf16.h"
#include "text/Utf8.h"

namespace dide {
namespace {

using Bytes = std::vector<unsigned char>;

std::span<const std::byte> View(const Bytes& bytes) {
  return {reinterpret_cast<const std::byte*>(bytes.data()), bytes.size()};
}

Bytes ToBytes(const sys::ByteBuffer& buffer) {
  const auto* p = reinterpret_cast<const unsigned char*>(buffer.Data());
  return Bytes(p, p + buffer.Size());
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

TEST(DecodeUtf8Strict, AnyIllFormedSequenceEmptiesTheText) {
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
    const std::optional<std::u16string> text = DecodeUtf8Strict(View(c.bytes));
    ASSERT_EQ(text.has_value(), c.well_formed) << testing::PrintToString(c.bytes);
    if (text) {
      EXPECT_EQ(*text, c.text) << testing::PrintToString(c.bytes);
    }
    const DecodedText decoded = Decode(TextEncoding::UTF8(), View(c.bytes));
    EXPECT_EQ(decoded.complete, c.well_formed);
    if (!c.well_formed) {
      EXPECT_TRUE(decoded.text.empty());
    }
  }
}

TEST(DecodeUtf8Strict, AnIllFormedByteAfterAnAsciiBlockIsFound) {
  // The ASCII fast path reads eight bytes at a time; the fault sits at every
  // offset around its block edges.
  for (std::size_t at = 0; at < 40; ++at) {
    Bytes bytes(40, 'a');
    bytes[at] = 0x80;
    EXPECT_FALSE(DecodeUtf8Strict(View(bytes))) << at;
    bytes[at] = 0xE3;  // a truncated lead byte
    EXPECT_FALSE(DecodeUtf8Strict(View(bytes))) << at;
  }
}

TEST(Utf8, EveryScalarValueRoundTrips) {
  std::u16string text;
  for (std::uint32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF)
      continue;
    if (cp < 0x10000) {
      text.push_back(static_cast<char16_t>(cp));
    } else {
      text.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      text.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    }
  }
  bool exact = false;
  const sys::ByteBuffer bytes = EncodeUtf8(text, &exact);
  EXPECT_TRUE(exact);
  // 128 one-byte, 1920 two-byte, 61440 three-byte and 1048576 four-byte values.
  EXPECT_EQ(bytes.Size(), 128u + 1920u * 2 + 61440u * 3 + 1048576u * 4);
  const std::optional<std::u16string> back = DecodeUtf8Strict(bytes.Span());
  ASSERT_TRUE(back);
  EXPECT_TRUE(*back == text);
}

TEST(EncodeUtf8, LoneSurrogatesBecomeTheReplacementCharacter) {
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
    const EncodedText encoded = Encode(TextEncoding::UTF8(), c.text);
    EXPECT_EQ(ToBytes(encoded.bytes), c.bytes);
    EXPECT_EQ(encoded.exact, c.exact);
  }
}

TEST(Utf16, CodeUnitsAreTakenAsTheyAre) {
  const Bytes le = {0x41, 0x00, 0x00, 0xD8, 0x42};  // odd byte ignored, lone surrogate kept
  EXPECT_EQ(DecodeUtf16(View(le), ByteOrder::kLittleEndian),
            (std::u16string{u'A', char16_t(0xD800)}));
  const Bytes be = {0x00, 0x41, 0x30, 0x42};
  EXPECT_EQ(DecodeUtf16(View(be), ByteOrder::kBigEndian), u"A\u3042");
  EXPECT_EQ(ToBytes(EncodeUtf16(u"A\u3042", ByteOrder::kLittleEndian)),
            (Bytes{0x41, 0x00, 0x42, 0x30}));
  EXPECT_EQ(ToBytes(EncodeUtf16(u"A\u3042", ByteOrder::kBigEndian)),
            (Bytes{0x00, 0x41, 0x30, 0x42}));
  const DecodedText odd = Decode(TextEncoding::Unicode(), View(le));
  EXPECT_TRUE(odd.complete);
}

TEST(Ansi, DecodesAndEncodesThroughTheCodePage) {
  if (TextEncoding::ANSI().CodePage() != 932)
    GTEST_SKIP() << "needs code page 932";
  const Bytes sjis = {0x82, 0xA0, 0x41, 0x83, 0x41};  // "あAア"
  const DecodedText decoded = Decode(TextEncoding::ANSI(), View(sjis));
  EXPECT_EQ(decoded.text, u"\u3042A\u30A2");
  EXPECT_TRUE(decoded.complete);

  const DecodedText undefined = Decode(TextEncoding::ANSI(), View(Bytes{0x41, 0xA0}));
  EXPECT_EQ(undefined.text, u"A\uF8F0");
  EXPECT_FALSE(undefined.complete);

  const EncodedText exact = Encode(TextEncoding::ANSI(), u"\u3042A\u30A2");
  EXPECT_EQ(ToBytes(exact.bytes), sjis);
  EXPECT_TRUE(exact.exact);
  const EncodedText best_fit = Encode(TextEncoding::ANSI(), u"\u00A9\u00AB");
  EXPECT_EQ(ToBytes(best_fit.bytes), (Bytes{0x63, 0x81, 0xE1}));
  EXPECT_FALSE(best_fit.exact);
  const EncodedText none = Encode(TextEncoding::ANSI(), u"\u20AC");
  EXPECT_EQ(ToBytes(none.bytes), (Bytes{0x3F}));
  EXPECT_FALSE(none.exact);
}

TEST(Codec, EncodingsThisProgramNeverUsesGiveNothing) {
  EXPECT_EQ(Encode(TextEncoding::UTF7(), u"abc").bytes.Size(), 0u);
  EXPECT_FALSE(Encode(TextEncoding::ASCII(), u"abc").exact);
  EXPECT_TRUE(Decode(TextEncoding::UTF7(), View(Bytes{0x41})).text.empty());
}

}  // namespace
}  // namespace dide

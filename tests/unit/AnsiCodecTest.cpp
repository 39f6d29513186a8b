// The ANSI code page 65001, which the text layer converts itself. Every
// test names the code page, so the same cases run on Linux and, under Wine,
// in the Windows build whatever GetACP() is there: both must give these
// bytes and these texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/Reference.h"
#include "text/AnsiCodec.h"
#include "text/ChunkEncoder.h"
#include "text/TextEncoding.h"
#include "text/Utf16Form.h"

namespace dide {
namespace {

using Bytes = std::vector<unsigned char>;

constexpr AnsiCodec kUtf8(sys::kUtf8CodePage);

std::span<const std::byte> View(const Bytes& bytes) {
  return {reinterpret_cast<const std::byte*>(bytes.data()), bytes.size()};
}

Bytes ToBytes(std::span<const std::byte> bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  return Bytes(p, p + bytes.size());
}

// What a load at 65001 hands to the control, by the plain references:
// replacing decode, CR LF breaks, cut before the first U+0000.
reference::Decoded PlainLoad(const Bytes& bytes) {
  reference::Decoded decoded = reference::DecodeUtf8Replacing(bytes);
  decoded.text = reference::NormaliseLineBreaks(decoded.text);
  if (const std::size_t nul = decoded.text.find(u'\0'); nul != std::u16string::npos) {
    decoded.text.resize(nul);
    decoded.complete = false;
  }
  return decoded;
}

struct DecodeCase {
  const char* what;
  Bytes bytes;
  std::u16string text;
  bool complete;
};

TEST(AnsiCodec, At65001EachMaximalSubpartBecomesOneReplacement) {
  const DecodeCase cases[] = {
      {"nothing", {}, u"", true},
      {"Japanese and Latin",
       {0xE6, 0x97, 0xA5, 0xE6, 0x9C, 0xAC, 0xE8, 0xAA, 0x9E, 0x20, 0x63, 0x61, 0x66, 0xC3, 0xA9},
       u"\u65E5\u672C\u8A9E caf\u00E9",
       true},
      {"above U+FFFF", {0xF0, 0x9F, 0x98, 0x80}, u"\U0001F600", true},
      {"the highest scalar value", {0xF4, 0x8F, 0xBF, 0xBF}, u"\U0010FFFF", true},
      {"a mark is text here", {0xEF, 0xBB, 0xBF, 0x41}, u"\uFEFFA", true},
      {"an encoded surrogate", {0xED, 0xA0, 0x80}, u"\uFFFD\uFFFD\uFFFD", false},
      {"an overlong NUL", {0xC0, 0x80}, u"\uFFFD\uFFFD", false},
      {"an overlong three-byte form", {0xE0, 0x80, 0x80}, u"\uFFFD\uFFFD\uFFFD", false},
      {"a four-byte sequence cut by the end", {0xF0, 0x9F, 0x98}, u"\uFFFD", false},
      {"a three-byte sequence cut by a letter", {0xE3, 0x81, 0x41}, u"\uFFFDA", false},
      {"a stray continuation byte", {0x80}, u"\uFFFD", false},
      {"above U+10FFFF", {0xF4, 0x90, 0x80, 0x80}, u"\uFFFD\uFFFD\uFFFD\uFFFD", false},
      {"bytes that never begin a character", {0xF5, 0xFF, 0xC1}, u"\uFFFD\uFFFD\uFFFD", false},
      {"a lead byte before a lead byte", {0xE3, 0xE3, 0x81, 0x82}, u"\uFFFD\u3042", false},
      {"a two-byte lead at the end", {0x41, 0xC3}, u"A\uFFFD", false},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.what);
    const sys::AnsiText decoded = kUtf8.Decode(View(c.bytes));
    EXPECT_EQ(decoded.text, c.text);
    EXPECT_EQ(decoded.exact, c.complete);
    // No breaks and no NUL in these: the load's text is the same.
    const DecodedText loaded = DecodeForControl(TextEncoding::ANSI(), View(c.bytes), kUtf8);
    EXPECT_EQ(loaded.text, c.text);
    EXPECT_EQ(loaded.complete, c.complete);
    const reference::Decoded plain = reference::DecodeUtf8Replacing(c.bytes);
    EXPECT_EQ(plain.text, c.text);
    EXPECT_EQ(plain.complete, c.complete);
  }
}

TEST(AnsiCodec, At65001ALoadMakesBreaksCrLfAndEndsBeforeANul) {
  const DecodeCase cases[] = {
      {"breaks of every kind",
       {'a', 0x0A, 'b', 0x0D, 'c', 0x0D, 0x0A, 'd'},
       u"a\r\nb\r\nc\r\nd",
       true},
      {"a replacement between CR and LF parts them", {0x0D, 0x80, 0x0A}, u"\r\n\uFFFD\r\n", false},
      {"a cut-short sequence before a CR LF", {0xE3, 0x81, 0x0D, 0x0A}, u"\uFFFD\r\n", false},
      {"a NUL ends it", {'a', 0x00, 'b'}, u"a", false},
      {"a NUL after a replacement", {0xFF, 'a', 0x00, 0x80}, u"\uFFFDa", false},
      {"a NUL inside a sequence ends the text after its replacement",
       {0xE3, 0x00, 0x81},
       u"\uFFFD",
       false},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.what);
    const DecodedText loaded = DecodeForControl(TextEncoding::ANSI(), View(c.bytes), kUtf8);
    EXPECT_EQ(loaded.text, c.text);
    EXPECT_EQ(loaded.complete, c.complete);
    const reference::Decoded plain = PlainLoad(c.bytes);
    EXPECT_EQ(plain.text, c.text);
    EXPECT_EQ(plain.complete, c.complete);
  }
}

// Every sequence of up to four bytes drawn from the bytes where the rules
// change, against the plain references: decode, and the load's text.
TEST(AnsiCodec, At65001EveryShortSequenceAgreesWithThePlainRule) {
  const unsigned char telling[] = {0x00, 0x0A, 0x0D, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0,
                                   0xBF, 0xC0, 0xC2, 0xDF, 0xE0, 0xED, 0xEE, 0xF0, 0xF4, 0xF5};
  const std::size_t n = sizeof telling;
  for (std::size_t length = 1; length <= 4; ++length) {
    std::size_t total = 1;
    for (std::size_t i = 0; i < length; ++i)
      total *= n;
    for (std::size_t index = 0; index < total; ++index) {
      Bytes bytes(length);
      std::size_t rest = index;
      for (unsigned char& b : bytes) {
        b = telling[rest % n];
        rest /= n;
      }
      const reference::Decoded plain = reference::DecodeUtf8Replacing(bytes);
      const sys::AnsiText decoded = kUtf8.Decode(View(bytes));
      ASSERT_EQ(decoded.text, plain.text) << testing::PrintToString(bytes);
      ASSERT_EQ(decoded.exact, plain.complete) << testing::PrintToString(bytes);
      const reference::Decoded plain_load = PlainLoad(bytes);
      const DecodedText loaded = DecodeForControl(TextEncoding::ANSI(), View(bytes), kUtf8);
      ASSERT_EQ(loaded.text, plain_load.text) << testing::PrintToString(bytes);
      ASSERT_EQ(loaded.complete, plain_load.complete) << testing::PrintToString(bytes);
    }
  }
}

// The fast strict scan decides whether the replacing decoder runs at all; an
// ill-formed sequence at any offset around the fast forms' 16-, 32- and
// 64-byte blocks must be seen, and everything around it kept.
TEST(AnsiCodec, At65001AnIllFormedSequenceIsFoundAtEveryBlockEdge) {
  const Bytes damaged[] = {{0x80}, {0xED, 0xA0, 0x80}, {0xF0, 0x9F, 0x98}, {0xC0, 0x80}, {0xE3}};
  const Bytes japanese = {0xE3, 0x81, 0x82};  // U+3042
  for (const Bytes& bad : damaged) {
    for (std::size_t at = 0; at < 140; ++at) {
      Bytes bytes;
      while (bytes.size() + 3 <= at)
        bytes.insert(bytes.end(), japanese.begin(), japanese.end());
      bytes.resize(at, 'a');
      bytes.insert(bytes.end(), bad.begin(), bad.end());
      for (int i = 0; i < 30; ++i)
        bytes.insert(bytes.end(), japanese.begin(), japanese.end());
      bytes.insert(bytes.end(), {0x0D, 0x0A, 'z'});
      const reference::Decoded plain = PlainLoad(bytes);
      ASSERT_FALSE(plain.complete);
      const DecodedText loaded = DecodeForControl(TextEncoding::ANSI(), View(bytes), kUtf8);
      ASSERT_EQ(loaded.text, plain.text) << "at " << at;
      ASSERT_FALSE(loaded.complete) << "at " << at;
    }
  }
}

struct EncodeCase {
  const char* what;
  std::u16string text;
  Bytes bytes;
  bool exact;
};

// A save at 65001 writes UTF-8 (its mark is ANSI's, written by the line
// list); only a lone surrogate, which UTF-8 cannot hold, is not exact.
TEST(AnsiCodec, At65001TextIsWrittenAsUtf8) {
  const EncodeCase cases[] = {
      {"nothing", u"", {}, true},
      {"Japanese and Latin",
       u"\u65E5\u672C\u8A9E caf\u00E9\r\n",
       {0xE6, 0x97, 0xA5, 0xE6, 0x9C, 0xAC, 0xE8, 0xAA, 0x9E, 0x20, 0x63, 0x61, 0x66, 0xC3, 0xA9,
        0x0D, 0x0A},
       true},
      {"a pair", u"\U0001F600", {0xF0, 0x9F, 0x98, 0x80}, true},
      {"a leading U+FEFF", u"\uFEFFa", {0xEF, 0xBB, 0xBF, 'a'}, true},
      {"a lone high surrogate",
       u"a" + std::u16string(1, char16_t{0xD800}),
       {'a', 0xEF, 0xBF, 0xBD},
       false},
      {"a lone low surrogate", std::u16string(1, char16_t{0xDFFF}), {0xEF, 0xBF, 0xBD}, false},
  };
  for (const EncodeCase& c : cases) {
    SCOPED_TRACE(c.what);
    const sys::AnsiBytes encoded = kUtf8.Encode(c.text);
    EXPECT_EQ(ToBytes(encoded.bytes.Span()), c.bytes);
    EXPECT_EQ(encoded.exact, c.exact);
    // The save's own path, chunk by chunk.
    ChunkEncoder chunks(TextEncoding::ANSI(), kUtf8);
    Bytes joined;
    std::size_t at = 0;
    while (at < c.text.size()) {
      std::size_t end = std::min(c.text.size(), at + 3);
      if (end < c.text.size() && c.text[end - 1] >= 0xD800 && c.text[end - 1] <= 0xDBFF &&
          c.text[end] >= 0xDC00 && c.text[end] <= 0xDFFF)
        ++end;  // no chunk ends inside a pair, as the save cuts them
      const Bytes part = ToBytes(chunks.Encode(std::u16string_view(c.text).substr(at, end - at)));
      joined.insert(joined.end(), part.begin(), part.end());
      at = end;
    }
    EXPECT_EQ(joined, c.bytes);
    EXPECT_EQ(chunks.Exact(), c.exact);
  }
}

#if !defined(_WIN32)
TEST(AnsiCodec, OnLinuxTheAnsiCodePageIs65001WithTheUtf8Mark) {
  EXPECT_EQ(TextEncoding::ANSI().CodePage(), 65001u);
  EXPECT_TRUE(AnsiCodec::System().IsUtf8());
  EXPECT_EQ(ToBytes(TextEncoding::ANSI().Mark()), (Bytes{0xEF, 0xBB, 0xBF}));
  EXPECT_NE(&TextEncoding::ANSI(), &TextEncoding::UTF8());
}

// Linux has no other code page: one named anyway converts nothing and says
// so, so that a load counts as one that fell short and a save that keeps
// every character writes UTF-8 instead.
TEST(AnsiCodec, OnLinuxAnotherCodePageConvertsNothingAndSaysSo) {
  const AnsiCodec other(932);
  const sys::AnsiText decoded = other.Decode(View(Bytes{'a', 0x82, 0xA0}));
  EXPECT_TRUE(decoded.text.empty());
  EXPECT_FALSE(decoded.exact);
  const DecodedText loaded = DecodeForControl(TextEncoding::ANSI(), View(Bytes{'a'}), other);
  EXPECT_TRUE(loaded.text.empty());
  EXPECT_FALSE(loaded.complete);
  const sys::AnsiBytes encoded = other.Encode(u"a");
  EXPECT_EQ(encoded.bytes.Size(), 0u);
  EXPECT_FALSE(encoded.exact);
  // Nothing is nothing in any code page.
  EXPECT_TRUE(other.Decode({}).exact);
  EXPECT_TRUE(other.Encode(u"").exact);
}
#endif

}  // namespace
}  // namespace dide

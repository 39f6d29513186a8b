// The ANSI code page on Windows: the one the system names, and the
// conversions with it, exact or not. Run once with code page 932 and once
// with 1252 (tools/test-windows sets DIDE_EXPECTED_ACP for each pass).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sys/AnsiCodePage.h"
#include "tests/win32/WinTestSupport.h"

namespace dide::sys {
namespace {

using wintest::Bytes;

std::span<const std::byte> View(const Bytes& bytes) {
  return {reinterpret_cast<const std::byte*>(bytes.data()), bytes.size()};
}

Bytes ToBytes(const ByteBuffer& buffer) {
  const auto* data = reinterpret_cast<const unsigned char*>(buffer.Data());
  return Bytes(data, data + buffer.Size());
}

// A wrong setup (a locale that was not compiled, a prefix that ignores it)
// would quietly test the same code page twice; this fails it instead.
TEST(AnsiCodePage, IsTheOneThisPassIsFor) {
  EXPECT_EQ(GetACP(), wintest::ExpectedAnsiCodePage());
  EXPECT_EQ(AnsiCodePage(), GetACP());
}

struct Case {
  const char* what;
  Bytes bytes;
  std::u16string text;
  bool exact;
};

// Bytes to text and text to bytes in both directions, where the two agree.
std::vector<Case> RoundTrips(UINT code_page) {
  if (code_page == 932) {
    return {
        {"ASCII", {'a', 'b', 0x0D, 0x0A}, u"ab\r\n", true},
        {"kanji", {0x93, 0xFA, 0x96, 0x7B, 0x8C, 0xEA}, u"日本語", true},
        {"half-width katakana", {0xB1, 0xB2}, u"ｱｲ", true},
        {"yen sign byte", {0x5C}, u"\\", true},
        {"NEC row 13", {0x87, 0x40}, u"①", true},
    };
  }
  return {
      {"ASCII", {'a', 'b', 0x0D, 0x0A}, u"ab\r\n", true},
      {"Latin-1", {0xE9, 0xFC, 0xDF}, u"éüß", true},
      {"Windows' own row", {0x80, 0x93, 0x94}, u"€“”", true},
  };
}

struct OneWay {
  const char* what;
  std::u16string text;
  Bytes bytes;
};

// Text the code page cannot hold exactly: best fit where Windows has one,
// else "?".
std::vector<OneWay> InexactSaves(UINT code_page) {
  if (code_page == 932) {
    return {
        {"best fit", u"©", {0x63}},
        {"best fit to two bytes", u"«", {0x81, 0xE1}},
        {"no mapping", u"€", {0x3F}},
        // Windows converts each half of a surrogate pair on its own.
        {"a character beyond the BMP", u"x😀", {'x', 0x3F, 0x3F}},
        {"a lone surrogate", std::u16string(1, char16_t{0xD800}), {0x3F}},
    };
  }
  return {
      {"best fit", u"Ā", {'A'}},
      {"no mapping", u"日", {0x3F}},
      {"a lone surrogate", std::u16string(1, char16_t{0xDC00}), {0x3F}},
  };
}

struct Undefined {
  const char* what;
  Bytes bytes;
  std::u16string text;
};

// Bytes the code page does not define, and the substitutes Windows gives.
std::vector<Undefined> UndefinedBytes(UINT code_page) {
  if (code_page == 932) {
    return {
        {"an undefined pair", {0x85, 0x40}, u"・"},
        {"a lone lead byte at the end", {'a', 0x81}, u"a・"},
    };
  }
  return {};
}

TEST(AnsiCodePage, TextThatFitsGoesBothWaysExactly) {
  for (const Case& c : RoundTrips(GetACP())) {
    const AnsiText decoded = AnsiToText(AnsiCodePage(), View(c.bytes));
    EXPECT_EQ(decoded.text, c.text) << c.what;
    EXPECT_EQ(decoded.exact, c.exact) << c.what;
    const AnsiBytes encoded = TextToAnsi(AnsiCodePage(), c.text);
    EXPECT_EQ(ToBytes(encoded.bytes), c.bytes) << c.what;
    EXPECT_EQ(encoded.exact, c.exact) << c.what;
  }
}

TEST(AnsiCodePage, TextThatDoesNotFitIsWrittenAsWindowsWritesItAndSaysSo) {
  for (const OneWay& c : InexactSaves(GetACP())) {
    const AnsiBytes encoded = TextToAnsi(AnsiCodePage(), c.text);
    EXPECT_EQ(wintest::Hex(ToBytes(encoded.bytes)), wintest::Hex(c.bytes)) << c.what;
    EXPECT_FALSE(encoded.exact) << c.what;
  }
}

TEST(AnsiCodePage, UndefinedBytesBecomeSubstitutesAndSaySo) {
  for (const Undefined& c : UndefinedBytes(GetACP())) {
    const AnsiText decoded = AnsiToText(AnsiCodePage(), View(c.bytes));
    EXPECT_EQ(decoded.text, c.text) << c.what;
    EXPECT_FALSE(decoded.exact) << c.what;
  }
}

TEST(AnsiCodePage, EmptyInEmptyOut) {
  const AnsiText decoded = AnsiToText(AnsiCodePage(), {});
  EXPECT_TRUE(decoded.text.empty());
  EXPECT_TRUE(decoded.exact);
  const AnsiBytes encoded = TextToAnsi(AnsiCodePage(), u"");
  EXPECT_EQ(encoded.bytes.Size(), 0u);
  EXPECT_TRUE(encoded.exact);
}

}  // namespace
}  // namespace dide::sys

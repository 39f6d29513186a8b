// The questions a load asks of a file's bytes: lone surrogates in UTF-16,
// held against a plain walk over texts that put surrogates at every place
// of the four-unit steps and across every cut of pieces, and where the last whole line of a file's
// start ends in each encoding.

#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "text/FileBytes.h"

namespace dide {
namespace {

std::vector<std::byte> Utf16Bytes(std::u16string_view text, bool little_endian) {
  std::vector<std::byte> bytes;
  for (const char16_t c : text) {
    const auto low = static_cast<std::byte>(c & 0xFF);
    const auto high = static_cast<std::byte>(c >> 8);
    bytes.push_back(little_endian ? low : high);
    bytes.push_back(little_endian ? high : low);
  }
  return bytes;
}

bool PlainHoldsLoneSurrogate(std::u16string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool high = text[i] >= 0xD800 && text[i] <= 0xDBFF;
    const bool low = text[i] >= 0xDC00 && text[i] <= 0xDFFF;
    if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
      ++i;
    else if (high || low)
      return true;
  }
  return false;
}

TEST(FileBytes, LoneSurrogatesAreFoundInBothByteOrders) {
  const struct {
    const char* what;
    std::u16string text;
    bool lone;
  } cases[] = {
      {"no text", u"", false},
      {"no surrogate", u"abc日本語\uD7FF\uE000\uF800", false},
      {"a pair", u"a\U0001F600b", false},
      {"pairs back to back", u"\U0001F600\U0001F601\U0001F602", false},
      {"a high one at the end", u"abcd\xD83D", true},
      {"a high one before a letter", u"\xD83Dxyz", true},
      {"a low one alone", u"ab\xDE00", true},
      {"a reversed pair", u"\xDE00\xD83D", true},
      {"two high ones, then a low", u"\xD83D\xD83D\xDE00", true},
      {"the fifth unit", u"abcd\xDC00", true},
  };
  for (const auto& c : cases) {
    for (const bool little_endian : {true, false}) {
      EXPECT_EQ(HoldsLoneSurrogate(Utf16Bytes(c.text, little_endian), little_endian), c.lone)
          << c.what << (little_endian ? " LE" : " BE");
    }
  }
  // The odd last byte is no unit: D8 alone is nothing.
  const std::vector<std::byte> odd = {std::byte{0x41}, std::byte{0x00}, std::byte{0xD8}};
  EXPECT_FALSE(HoldsLoneSurrogate(odd, true));
}

TEST(FileBytes, LoneSurrogatesAgreeWithThePlainWalkAtEveryOffset) {
  std::mt19937 random(7);
  const std::u16string alphabet[] = {u"a",          u"\u00D8", u"\xD800", u"\xDC00",
                                     u"\U0001F600", u"\uD7FF", u"\uF8D8"};
  std::uniform_int_distribution<std::size_t> pick(0, std::size(alphabet) - 1);
  for (int round = 0; round < 2000; ++round) {
    std::u16string text;
    const std::size_t length = round % 23;
    while (text.size() < length)
      text += pick(random) < 2 ? u"x" : alphabet[pick(random)];
    for (const bool little_endian : {true, false}) {
      ASSERT_EQ(HoldsLoneSurrogate(Utf16Bytes(text, little_endian), little_endian),
                PlainHoldsLoneSurrogate(text))
          << "round " << round;
    }
  }
}

// Bytes that come in pieces, cut anywhere (inside a unit, between a pair's
// halves), tell what the whole tells.
TEST(FileBytes, LoneSurrogatesAreFoundAcrossEveryCut) {
  std::mt19937 random(11);
  const std::u16string alphabet[] = {u"a", u"\xD800", u"\xDC00", u"\U0001F600", u"\uD7FF"};
  std::uniform_int_distribution<std::size_t> pick(0, std::size(alphabet) - 1);
  for (int round = 0; round < 300; ++round) {
    std::u16string text;
    while (text.size() < static_cast<std::size_t>(round % 9))
      text += alphabet[pick(random)];
    for (const bool little_endian : {true, false}) {
      std::vector<std::byte> bytes = Utf16Bytes(text, little_endian);
      if (round % 3 == 0)
        bytes.push_back(std::byte{0xD8});  // an odd last byte, no unit
      const bool whole = HoldsLoneSurrogate(bytes, little_endian);
      for (std::size_t first = 0; first <= bytes.size(); ++first) {
        for (std::size_t second = first; second <= bytes.size(); ++second) {
          LoneSurrogateSearch search(little_endian);
          const std::span<const std::byte> all(bytes);
          search.Add(all.first(first));
          search.Add(all.subspan(first, second - first));
          search.Add(all.subspan(second));
          ASSERT_EQ(search.Found(), whole)
              << "round " << round << ", cut at " << first << " and " << second;
        }
      }
    }
  }
}

std::vector<std::byte> Of(std::string_view text) {
  std::vector<std::byte> bytes;
  for (const char c : text)
    bytes.push_back(static_cast<std::byte>(c));
  return bytes;
}

TEST(FileBytes, TheLastWholeLineEndsAfterTheLastBreak) {
  EXPECT_EQ(EndOfLastLine(Of("10\r\n20\r\n30"), TextEncoding::UTF8()), 8u);
  EXPECT_EQ(EndOfLastLine(Of("10\n20\r"), TextEncoding::ANSI()), 6u);
  EXPECT_EQ(EndOfLastLine(Of("no break"), TextEncoding::UTF8()), 0u);
  // In UTF-16 only a whole unit CR or LF is a break: 0A in U+300A is not.
  const std::vector<std::byte> le = Utf16Bytes(u"1\r\n2\u300A", true);
  EXPECT_EQ(EndOfLastLine(le, TextEncoding::Unicode()), 6u);
  const std::vector<std::byte> be = Utf16Bytes(u"1\n\u0A30", false);
  EXPECT_EQ(EndOfLastLine(be, TextEncoding::BigEndianUnicode()), 4u);
  EXPECT_EQ(EndOfLastLine(Utf16Bytes(u"\u0A0D", true), TextEncoding::Unicode()), 0u);
}

}  // namespace
}  // namespace dide

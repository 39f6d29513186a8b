#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/fuzz/Reference.h"
#include "text/Utf16Form.h"

namespace dide {
namespace {

// The breaks of a load, which makes them CR LF on the way, from a UTF-16 and
// from a UTF-8 file of the text; both must give the same.
std::u16string LoadedBreaks(const std::u16string& text) {
  const reference::Bytes utf16 = reference::EncodeUtf16(text, true);
  const DecodedText from_utf16 =
      DecodeForControl(TextEncoding::Unicode(), reference::AsSpan(utf16));
  const reference::Bytes utf8 = reference::EncodeUtf8(text);
  const DecodedText from_utf8 = DecodeForControl(TextEncoding::UTF8(), reference::AsSpan(utf8));
  EXPECT_EQ(from_utf8.text, from_utf16.text);
  return from_utf16.text;
}

TEST(LoadLineBreaks, EveryBreakBecomesCrLf) {
  struct Case {
    std::u16string in;
    std::u16string out;
  };
  const Case cases[] = {
      {u"", u""},
      {u"abc", u"abc"},
      {u"a\r\nb", u"a\r\nb"},
      {u"a\nb\rc\r\nd", u"a\r\nb\r\nc\r\nd"},
      {u"\n\r", u"\r\n\r\n"},    // LF CR is two breaks
      {u"\r\r\n", u"\r\n\r\n"},  // CR CR LF is two breaks
      {u"a\r", u"a\r\n"},        // a CR at the very end
      {u"\n", u"\r\n"},
      {u"\r\n\n", u"\r\n\r\n"},
      {std::u16string(u"a\r\0\nb", 5), u"a\r\n"},  // the text ends before a U+0000
      {u"a\n\rb", u"a\r\n\r\nb"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LoadedBreaks(c.in), c.out);
}

// A plain reference written straight from the rule: scan, and emit CR LF for
// each break, up to the first U+0000.
std::u16string Reference(const std::u16string& in) {
  std::u16string out;
  for (std::size_t i = 0; i < in.size() && in[i] != u'\0'; ++i) {
    if (in[i] == u'\r') {
      out += u"\r\n";
      if (i + 1 < in.size() && in[i + 1] == u'\n')
        ++i;
    } else if (in[i] == u'\n') {
      out += u"\r\n";
    } else {
      out += in[i];
    }
  }
  return out;
}

TEST(LoadLineBreaks, AgreesWithAPlainScanOnRandomText) {
  std::mt19937 random(7);
  const char16_t alphabet[] = {u'\r', u'\n', u'a', u'\0', u'\u3042'};
  for (int round = 0; round < 20000; ++round) {
    std::u16string text(random() % 24, u'a');
    for (char16_t& c : text)
      c = alphabet[random() % 5];
    const std::u16string result = LoadedBreaks(text);
    ASSERT_EQ(result, Reference(text));
    // No CR or LF stands outside a CR LF pair.
    for (std::size_t i = 0; i < result.size(); ++i) {
      if (result[i] == u'\r') {
        ASSERT_EQ(result[i + 1], u'\n');
        ++i;
      } else {
        ASSERT_NE(result[i], u'\n');
      }
    }
  }
}

}  // namespace
}  // namespace dide

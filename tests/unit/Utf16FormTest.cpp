// What a load hands to the control, against the plain steps it stands for:
// decode (the scalar reference forms), make every break CR LF, cut before
// the first U+0000; and what a save's encoder makes of a text chunk by chunk,
// against the plain forms of the whole. ANSI is taken at code page 65001,
// named, so that every build runs the same cases.
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/fuzz/Reference.h"
#include "text/AnsiCodec.h"
#include "text/ChunkEncoder.h"
#include "text/Utf16Form.h"

namespace dide {
namespace {

using Bytes = std::vector<std::byte>;

// Every break CR LF, written straight from the rule.
std::u16string PlainNormalise(const std::u16string& in) {
  std::u16string out;
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] == u'\r' || in[i] == u'\n') {
      out += u"\r\n";
      if (in[i] == u'\r' && i + 1 < in.size() && in[i + 1] == u'\n')
        ++i;
    } else {
      out += in[i];
    }
  }
  return out;
}

std::u16string CutAtNul(std::u16string text) {
  const std::size_t nul = text.find(u'\0');
  if (nul != std::u16string::npos)
    text.resize(nul);
  return text;
}

const unsigned char* Raw(const Bytes& bytes) {
  return reinterpret_cast<const unsigned char*>(bytes.data());
}

// The plain decoders.
std::optional<std::u16string> PlainUtf8(const Bytes& bytes) {
  return reference::DecodeUtf8({Raw(bytes), bytes.size()});
}

std::u16string PlainUtf16(const Bytes& bytes, bool little_endian) {
  std::u16string text;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto a = static_cast<unsigned>(bytes[i]);
    const auto b = static_cast<unsigned>(bytes[i + 1]);
    text += static_cast<char16_t>(little_endian ? a | b << 8 : a << 8 | b);
  }
  return text;
}

// Random bytes that are mostly text in the encoding (ANSI as code page
// 65001): lines of ASCII and Japanese with every kind of break, a NUL now and
// then, a damaged byte sometimes.
Bytes RandomFile(std::mt19937& random, const TextEncoding& encoding, std::size_t characters) {
  std::u16string text;
  const char16_t alphabet[] = {u'a', u'Z', u' ', u'\u3042', u'\u65E5', u'\u00E9', u'\r', u'\n'};
  for (std::size_t i = 0; i < characters; ++i) {
    const unsigned r = random() % 100;
    if (r == 0) {
      text += u'\0';
    } else if (r == 1) {
      text += u"\U0001F600";
    } else {
      text += alphabet[random() % 8];
    }
  }
  Bytes bytes;
  const TextEncoding& written = encoding == TextEncoding::ANSI() ? TextEncoding::UTF8() : encoding;
  for (const unsigned char b : reference::Encode(written, text).bytes)
    bytes.push_back(static_cast<std::byte>(b));
  if (!bytes.empty() && random() % 5 == 0)
    bytes[random() % bytes.size()] = static_cast<std::byte>(random());
  return bytes;
}

constexpr AnsiCodec kUtf8(sys::kUtf8CodePage);

TEST(DecodedText, AgreesWithThePlainStepsInEveryEncoding) {
  std::mt19937 random(17);
  const TextEncoding* encodings[] = {&TextEncoding::UTF8(), &TextEncoding::Unicode(),
                                     &TextEncoding::BigEndianUnicode(), &TextEncoding::ANSI()};
  for (int round = 0; round < 100; ++round) {
    for (const TextEncoding* encoding : encodings) {
      const Bytes bytes = RandomFile(random, *encoding, random() % 2000);
      std::u16string decoded;
      bool complete = true;
      if (*encoding == TextEncoding::UTF8()) {
        const std::optional<std::u16string> text = PlainUtf8(bytes);
        complete = text.has_value();
        decoded = text.value_or(u"");
      } else if (*encoding == TextEncoding::ANSI()) {
        const auto* raw = reinterpret_cast<const unsigned char*>(bytes.data());
        reference::Decoded ansi = reference::DecodeUtf8Replacing({raw, bytes.size()});
        decoded = ansi.text;
        complete = ansi.complete;
      } else {
        decoded = PlainUtf16(bytes, *encoding == TextEncoding::Unicode());
      }
      const std::u16string expected = CutAtNul(PlainNormalise(decoded));
      const bool cut = decoded.find(u'\0') != std::u16string::npos;

      const DecodedText got = DecodeForControl(*encoding, bytes, kUtf8);
      ASSERT_EQ(got.text, expected) << "code page " << encoding->CodePage() << " round " << round;
      ASSERT_EQ(got.complete, complete && !cut) << "round " << round;
      ASSERT_EQ(reference::NormaliseLineBreaks(decoded), PlainNormalise(decoded));
    }
  }
}

// A save's encoder, given the text in chunks of any size (none ending between
// the halves of a surrogate pair), against the whole text encoded by the
// plain forms: exactly those bytes, and the same word on whether they are
// exact.
TEST(ChunkEncoder, TheChunksJoinUpToThePlainFormsBytes) {
  std::mt19937 random(29);
  const char16_t alphabet[] = {
      u'a',      u'\r',     u'\n',    u'\u3042', u'\u00E9', char16_t{0xD83D}, char16_t{0xDE00},
      u'\u2460', u'\uFF61', u'\u0000'};
  const TextEncoding* encodings[] = {&TextEncoding::UTF8(), &TextEncoding::Unicode(),
                                     &TextEncoding::BigEndianUnicode(), &TextEncoding::ANSI()};
  for (int round = 0; round < 200; ++round) {
    std::u16string text(random() % 700, u' ');
    for (char16_t& c : text)
      c = alphabet[random() % 10];
    for (const TextEncoding* encoding : encodings) {
      Bytes expected;
      bool exact = true;
      if (*encoding == TextEncoding::UTF8() || *encoding == TextEncoding::ANSI()) {
        for (const unsigned char b : reference::EncodeUtf8(text, &exact))
          expected.push_back(static_cast<std::byte>(b));
      } else {
        const bool little = *encoding == TextEncoding::Unicode();
        for (const char16_t c : text) {
          const auto low = static_cast<std::byte>(c & 0xFF);
          const auto high = static_cast<std::byte>(c >> 8);
          expected.push_back(little ? low : high);
          expected.push_back(little ? high : low);
        }
      }
      ChunkEncoder encoder(*encoding, kUtf8);
      Bytes got;
      for (std::size_t at = 0; at < text.size();) {
        std::size_t end = std::min(text.size(), at + 1 + random() % 90);
        while (end < text.size() && text[end - 1] >= 0xD800 && text[end - 1] <= 0xDBFF)
          ++end;
        const std::span<const std::byte> bytes =
            encoder.Encode(std::u16string_view(text).substr(at, end - at));
        got.insert(got.end(), bytes.begin(), bytes.end());
        at = end;
      }
      ASSERT_EQ(got, expected) << "round " << round;
      ASSERT_EQ(encoder.Exact(), exact) << "round " << round;
    }
  }
}

}  // namespace
}  // namespace dide

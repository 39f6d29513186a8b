// What a load hands to the control, against the plain steps it stands for:
// decode (the scalar reference forms), make every break CR LF, cut before
// the first U+0000. Run with the pieces that the large inputs are cut into
// forced small, so that the cuts fall everywhere, including between bytes of
// a character and between CR and LF.
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "sys/AnsiCodePage.h"
#include "sys/Parallel.h"
#if !defined(_WIN32)
#include "sys/cp932/Cp932.h"
#include "sys/cp932/Cp932Reference.h"
#endif
#include "text/Codec.h"
#include "text/ControlText.h"
#include "text/LineBreaks.h"
#include "text/Utf16.h"
#include "text/Utf8.h"
#include "text/simd/Utf16Units.h"
#include "text/simd/Utf8Decode.h"
#include "text/simd/Utf8Encode.h"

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

// The scalar reference decoders.
std::optional<std::u16string> ScalarUtf8(const Bytes& bytes) {
  if (!simd::ScanUtf8Scalar(Raw(bytes), bytes.size()).well_formed)
    return std::nullopt;
  std::u16string text(bytes.size(), u'\0');
  text.resize(static_cast<std::size_t>(
      simd::ConvertUtf8Scalar(Raw(bytes), bytes.size(), text.data(), false) - text.data()));
  return text;
}

std::u16string ScalarUtf16(const Bytes& bytes, bool little_endian) {
  std::u16string text;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto a = static_cast<unsigned>(bytes[i]);
    const auto b = static_cast<unsigned>(bytes[i + 1]);
    text += static_cast<char16_t>(little_endian ? a | b << 8 : a << 8 | b);
  }
  return text;
}

// Random bytes that are mostly text in the encoding: lines of ASCII and
// Japanese with every kind of break, a NUL now and then, a damaged byte
// sometimes.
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
  EncodedText encoded = Encode(encoding, text);
  Bytes bytes(encoded.bytes.Data(), encoded.bytes.Data() + encoded.bytes.Size());
  if (!bytes.empty() && random() % 5 == 0)
    bytes[random() % bytes.size()] = static_cast<std::byte>(random());
  return bytes;
}

constexpr std::size_t kGuard = 40;
constexpr char16_t kGuardUnit = u'\uFDD0';
constexpr std::byte kGuardByte{0xA5};

class ControlTextTest : public testing::TestWithParam<std::pair<std::size_t, std::size_t>> {
 protected:
  void SetUp() override { sys::SetPieceLimits(GetParam().first, GetParam().second); }
  void TearDown() override { sys::SetPieceLimits(0, std::size_t{4} << 20); }
};

TEST_P(ControlTextTest, AgreesWithThePlainStepsInEveryEncoding) {
  std::mt19937 random(17);
  const TextEncoding* encodings[] = {&TextEncoding::UTF8(), &TextEncoding::Unicode(),
                                     &TextEncoding::BigEndianUnicode(), &TextEncoding::ANSI()};
  for (int round = 0; round < 100; ++round) {
    for (const TextEncoding* encoding : encodings) {
      const Bytes bytes = RandomFile(random, *encoding, random() % 2000);
      std::u16string decoded;
      bool complete = true;
      if (*encoding == TextEncoding::UTF8()) {
        const std::optional<std::u16string> text = ScalarUtf8(bytes);
        complete = text.has_value();
        decoded = text.value_or(u"");
      } else if (*encoding == TextEncoding::ANSI()) {
        sys::AnsiText ansi = sys::AnsiToText(bytes);
        decoded = ansi.text;
        complete = ansi.exact;
      } else {
        decoded = ScalarUtf16(bytes, *encoding == TextEncoding::Unicode());
      }
      const std::u16string expected = CutAtNul(PlainNormalise(decoded));
      const bool cut = decoded.find(u'\0') != std::u16string::npos;

      const ControlText got = DecodeForControl(*encoding, bytes);
      ASSERT_EQ(got.text, expected) << encoding->Name().size() << " round " << round;
      ASSERT_EQ(got.complete, complete && !cut) << "round " << round;
      // The same two passes into memory the caller has: exactly the text,
      // nothing written past it.
      const ControlTextDecoder decoder(*encoding, bytes);
      ASSERT_EQ(decoder.Size(), expected.size()) << "round " << round;
      std::u16string memory(decoder.Size() + kGuard, kGuardUnit);
      ASSERT_EQ(decoder.Write({memory.data(), decoder.Size()}), complete && !cut)
          << "round " << round;
      ASSERT_EQ(memory, expected + std::u16string(kGuard, kGuardUnit)) << "round " << round;
      // The decoders on their own, cut into the same pieces.
      if (*encoding == TextEncoding::UTF8()) {
        ASSERT_EQ(DecodeUtf8Strict(bytes), ScalarUtf8(bytes));
      } else if (*encoding != TextEncoding::ANSI()) {
        const bool little = *encoding == TextEncoding::Unicode();
        ASSERT_EQ(DecodeUtf16(bytes, little ? ByteOrder::kLittleEndian : ByteOrder::kBigEndian),
                  ScalarUtf16(bytes, little));
      }
      ASSERT_EQ(NormaliseLineBreaks(decoded), PlainNormalise(decoded));
    }
  }
}

// A save's two passes into memory the caller has, against the same text
// encoded by the plain forms: exactly those bytes, nothing written past them.
TEST_P(ControlTextTest, TheEncoderWritesExactlyTheBytesIntoTheCallersMemory) {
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
      if (*encoding == TextEncoding::UTF8()) {
        const simd::Utf8Size size = simd::SizeAsUtf8Scalar(text.data(), text.size());
        expected.resize(size.bytes);
        simd::EncodeAsUtf8Scalar(text.data(), text.size(),
                                 reinterpret_cast<unsigned char*>(expected.data()));
        exact = size.exact;
      } else if (*encoding == TextEncoding::ANSI()) {
#if defined(_WIN32)
        continue;  // Windows' own conversion, tested beside it
#else
        expected.resize(cp932::reference::EncodedLength(text));
        exact = cp932::reference::Encode(text, expected.data());
#endif
      } else {
        const bool little = *encoding == TextEncoding::Unicode();
        for (const char16_t c : text) {
          const auto low = static_cast<std::byte>(c & 0xFF);
          const auto high = static_cast<std::byte>(c >> 8);
          expected.push_back(little ? low : high);
          expected.push_back(little ? high : low);
        }
      }
      const TextEncoder encoder(*encoding, text);
      ASSERT_EQ(encoder.Size(), expected.size()) << "round " << round;
      Bytes memory(encoder.Size() + kGuard, kGuardByte);
      ASSERT_EQ(encoder.Write({memory.data(), encoder.Size()}), exact) << "round " << round;
      expected.insert(expected.end(), kGuard, kGuardByte);
      ASSERT_EQ(memory, expected) << "round " << round;
    }
  }
}

// Bytes that a cut must not separate, placed right at every cut.
TEST_P(ControlTextTest, CutsFallBetweenTheHalvesOfPairsAndCharacters) {
  const std::vector<Bytes> awkward = {
      {std::byte{0x0D}, std::byte{0x0A}},                                    // CR LF
      {std::byte{0xE3}, std::byte{0x81}, std::byte{0x82}},                   // U+3042
      {std::byte{0xF0}, std::byte{0x9F}, std::byte{0x98}, std::byte{0x80}},  // U+1F600
      {std::byte{0x0D}, std::byte{0xE3}, std::byte{0x81}, std::byte{0x82}, std::byte{0x0A}},
  };
  for (const Bytes& piece : awkward) {
    for (std::size_t size = 1; size < 300; size += 29) {
      for (std::size_t shift = 0; shift < 5; ++shift) {
        // The piece repeated so that one copy straddles each cut.
        Bytes bytes;
        while (bytes.size() < size) {
          bytes.insert(bytes.end(), shift, std::byte{'a'});
          bytes.insert(bytes.end(), piece.begin(), piece.end());
        }
        const std::optional<std::u16string> text = ScalarUtf8(bytes);
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(DecodeForControl(TextEncoding::UTF8(), bytes).text, PlainNormalise(*text));
        EXPECT_EQ(DecodeUtf8Strict(bytes), text);
      }
    }
  }
}

#if !defined(_WIN32)
// Code page 932 in pieces against the converter run over the whole input:
// random bytes, heavy with lead bytes, runs of them and 00s, so that cuts
// fall after them all.
TEST_P(ControlTextTest, CodePage932InPiecesAgreesWithTheWholeConversion) {
  std::mt19937 random(23);
  const unsigned char telling[] = {0x81, 0x82, 0x9F, 0xE0, 0xFC, 0x40, 0x7F, 0xA0, 0x00, 0x0D};
  for (int round = 0; round < 300; ++round) {
    Bytes bytes(random() % 400);
    for (std::byte& b : bytes) {
      b = static_cast<std::byte>(random() % 3 == 0 ? random() : telling[random() % 10]);
    }
    std::u16string whole(cp932::DecodedLength(bytes), u'\0');
    const bool whole_exact = cp932::Decode(bytes, whole.data());
    const sys::AnsiText text = sys::AnsiToText(bytes);
    ASSERT_EQ(text.text, whole) << "round " << round;
    ASSERT_EQ(text.exact, whole_exact) << "round " << round;

    std::vector<std::byte> encoded(cp932::EncodedLength(whole));
    const bool encoded_exact = cp932::Encode(whole, encoded.data());
    const sys::AnsiBytes again = sys::TextToAnsi(whole);
    ASSERT_EQ(Bytes(again.bytes.Data(), again.bytes.Data() + again.bytes.Size()), encoded);
    ASSERT_EQ(again.exact, encoded_exact);
  }
}
#endif

INSTANTIATE_TEST_SUITE_P(Pieces, ControlTextTest,
                         testing::Values(std::pair<std::size_t, std::size_t>{0, 4 << 20},
                                         std::pair<std::size_t, std::size_t>{8, 9},
                                         std::pair<std::size_t, std::size_t>{3, 1}),
                         [](const auto& info) {
                           return info.param.first == 0
                                      ? std::string("AsTheProgramCutsThem")
                                      : "AtMost" + std::to_string(info.param.first) + "Of" +
                                            std::to_string(info.param.second) + "Bytes";
                         });

}  // namespace
}  // namespace dide

// Every decoder and encoder of the program against its plain reference, on
// the same input: the bytes as a file body (UTF-8, UTF-16 in both orders, code
// page 932) and the bytes as a text (UTF-16 code units, low byte first) for
// the encoders and the line-break normalisation. Checked besides the
// references: valid UTF-8 and UTF-16 round-trip through the encoders, a text
// that code page 932 holds exactly comes back from its bytes unchanged, and
// a normalised text has no CR or LF outside CR LF pairs.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "sys/AnsiCodePage.h"
#include "sys/cp932/Cp932.h"
#include "sys/cp932/Cp932Reference.h"
#include "tests/fuzz/Check.h"
#include "tests/fuzz/Reference.h"
#include "text/Codec.h"
#include "text/LineBreaks.h"
#include "text/Utf16.h"
#include "text/Utf8.h"

namespace {

namespace ref = dide::reference;
using dide::TextEncoding;
using ref::Bytes;

Bytes ToBytes(const dide::sys::ByteBuffer& buffer) {
  return ref::ToBytes(buffer.Span());
}

void CheckDetection(const Bytes& bytes) {
  const dide::DetectedEncoding detected = dide::DetectEncoding(ref::AsSpan(bytes));
  const ref::Detected expected = ref::Detect(bytes);
  FUZZ_CHECK(detected.encoding == expected.encoding);
  FUZZ_CHECK(detected.mark_size == expected.mark_size);
}

void CheckUtf8Decoding(const Bytes& bytes) {
  const std::optional<std::u16string> decoded = dide::DecodeUtf8Strict(ref::AsSpan(bytes));
  const std::optional<std::u16string> expected = ref::DecodeUtf8(bytes);
  FUZZ_CHECK(decoded == expected);

  const dide::DecodedText through_codec = dide::Decode(TextEncoding::UTF8(), ref::AsSpan(bytes));
  FUZZ_CHECK(through_codec.complete == expected.has_value());
  FUZZ_CHECK(through_codec.text == expected.value_or(std::u16string()));

  if (decoded) {
    bool exact = false;
    FUZZ_CHECK(ToBytes(dide::EncodeUtf8(*decoded, &exact)) == bytes);
    FUZZ_CHECK(exact);
  }
}

void CheckUtf8Encoding(const std::u16string& text) {
  bool exact = false;
  bool expected_exact = false;
  const Bytes encoded = ToBytes(dide::EncodeUtf8(text, &exact));
  FUZZ_CHECK(encoded == ref::EncodeUtf8(text, &expected_exact));
  FUZZ_CHECK(exact == expected_exact);

  // What comes back is the text with each lone surrogate as U+FFFD.
  std::u16string expected;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool high = text[i] >= 0xD800 && text[i] <= 0xDBFF;
    const bool low = text[i] >= 0xDC00 && text[i] <= 0xDFFF;
    if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      expected += text.substr(i, 2);
      ++i;
    } else {
      expected.push_back(high || low ? u'\uFFFD' : text[i]);
    }
  }
  FUZZ_CHECK(dide::DecodeUtf8Strict(ref::AsSpan(encoded)) == expected);
}

void CheckUtf16(const Bytes& bytes) {
  const Bytes even(bytes.begin(),
                   bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2 * 2));
  for (const bool little : {true, false}) {
    const auto order = little ? dide::ByteOrder::kLittleEndian : dide::ByteOrder::kBigEndian;
    const std::u16string decoded = dide::DecodeUtf16(ref::AsSpan(bytes), order);
    FUZZ_CHECK(decoded == ref::DecodeUtf16(bytes, little));
    FUZZ_CHECK(ToBytes(dide::EncodeUtf16(decoded, order)) == even);

    const TextEncoding& encoding =
        little ? TextEncoding::Unicode() : TextEncoding::BigEndianUnicode();
    const dide::DecodedText through_codec = dide::Decode(encoding, ref::AsSpan(bytes));
    FUZZ_CHECK(through_codec.text == decoded);
    FUZZ_CHECK(through_codec.complete);
    const dide::EncodedText encoded = dide::Encode(encoding, decoded);
    FUZZ_CHECK(ToBytes(encoded.bytes) == even);
    FUZZ_CHECK(encoded.exact);
  }
}

void CheckCp932Decoding(const Bytes& bytes) {
  const std::span<const std::byte> raw = ref::AsSpan(bytes);
  const std::size_t length = dide::cp932::DecodedLength(raw);
  FUZZ_CHECK(length == dide::cp932::reference::DecodedLength(raw));
  std::u16string fast(length, u'\0');
  std::u16string slow(length, u'\0');
  const bool fast_defined = dide::cp932::Decode(raw, fast.data());
  const bool slow_defined = dide::cp932::reference::Decode(raw, slow.data());
  FUZZ_CHECK(fast == slow);
  FUZZ_CHECK(fast_defined == slow_defined);

  const dide::sys::AnsiText ansi = dide::sys::AnsiToText(raw);
  FUZZ_CHECK(ansi.text == slow);
  FUZZ_CHECK(ansi.exact == slow_defined);
}

void CheckCp932Encoding(const std::u16string& text) {
  const std::size_t length = dide::cp932::EncodedLength(text);
  FUZZ_CHECK(length == dide::cp932::reference::EncodedLength(text));
  Bytes fast(length);
  Bytes slow(length);
  const bool fast_exact = dide::cp932::Encode(text, reinterpret_cast<std::byte*>(fast.data()));
  const bool slow_exact =
      dide::cp932::reference::Encode(text, reinterpret_cast<std::byte*>(slow.data()));
  FUZZ_CHECK(fast == slow);
  FUZZ_CHECK(fast_exact == slow_exact);

  const dide::sys::AnsiBytes ansi = dide::sys::TextToAnsi(text);
  FUZZ_CHECK(ToBytes(ansi.bytes) == slow);
  FUZZ_CHECK(ansi.exact == slow_exact);

  // The working file relies on this: a text written in the ANSI code page
  // because it fits exactly reads back as the same text.
  if (slow_exact)
    FUZZ_CHECK(ref::Decode(TextEncoding::ANSI(), slow).text == text);
}

void CheckLineBreaks(const std::u16string& text) {
  const std::u16string normalised = dide::NormaliseLineBreaks(text);
  FUZZ_CHECK(normalised == ref::NormaliseLineBreaks(text));
  for (std::size_t i = 0; i < normalised.size(); ++i) {
    if (normalised[i] == u'\r')
      FUZZ_CHECK(i + 1 < normalised.size() && normalised[i + 1] == u'\n');
    if (normalised[i] == u'\n')
      FUZZ_CHECK(i > 0 && normalised[i - 1] == u'\r');
  }
  // A normalised text is left as it is.
  FUZZ_CHECK(dide::NormaliseLineBreaks(normalised) == normalised);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  (void)TextEncoding::ANSI();  // fixed at start-up, as the program does
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Bytes bytes(data, data + size);
  const std::u16string text = ref::DecodeUtf16(bytes, true);

  CheckDetection(bytes);
  CheckUtf8Decoding(bytes);
  CheckUtf8Encoding(text);
  CheckUtf16(bytes);
  CheckCp932Decoding(bytes);
  CheckCp932Encoding(text);
  CheckLineBreaks(text);
  // Line breaks as they come out of the decoders.
  if (const std::optional<std::u16string> utf8 = ref::DecodeUtf8(bytes))
    CheckLineBreaks(*utf8);
  CheckLineBreaks(ref::Decode(TextEncoding::ANSI(), bytes).text);
  return 0;
}

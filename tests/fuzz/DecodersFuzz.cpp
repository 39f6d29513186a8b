// The program's load (DecodeForControl) and save (ChunkEncoder) of every
// encoding against the plain references, on the same input: the bytes as a
// file body (UTF-8, UTF-16 in both orders, the ANSI code page 65001) and the
// bytes as a text (UTF-16 code units, low byte first) for the save and the
// line breaks. Checked besides the references: valid UTF-8 and UTF-16
// round-trip through a save and a load, a text that the ANSI code page holds
// exactly comes back from its bytes unchanged, and a load leaves no CR or LF
// outside CR LF pairs.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "sys/AnsiCodePage.h"
#include "tests/fuzz/Check.h"
#include "tests/fuzz/Reference.h"
#include "text/AnsiCodec.h"
#include "text/ChunkEncoder.h"
#include "text/DetectEncoding.h"
#include "text/Utf16Form.h"

namespace {

namespace ref = dide::reference;
using dide::TextEncoding;
using ref::Bytes;

// A text as a load leaves it: every break CR LF, ending before a U+0000.
std::u16string ControlForm(const std::u16string& text) {
  std::u16string form = ref::NormaliseLineBreaks(text);
  return form.substr(0, form.find(u'\0'));
}

bool HasNul(const std::u16string& text) {
  return text.find(u'\0') != std::u16string::npos;
}

dide::DecodedText Load(const TextEncoding& encoding, const Bytes& bytes) {
  return dide::DecodeForControl(encoding, ref::AsSpan(bytes));
}

// A save's bytes for the text, in one chunk.
ref::Encoded Save(const TextEncoding& encoding, std::u16string_view text) {
  dide::ChunkEncoder encoder(encoding);
  const Bytes bytes = ref::ToBytes(encoder.Encode(text));
  return {bytes, encoder.Exact()};
}

void CheckDetection(const Bytes& bytes) {
  const dide::DetectedEncoding detected = dide::DetectEncoding(ref::AsSpan(bytes));
  const ref::Detected expected = ref::Detect(bytes);
  FUZZ_CHECK(detected.encoding == expected.encoding);
  FUZZ_CHECK(detected.mark_size == expected.mark_size);
}

void CheckUtf8Decoding(const Bytes& bytes) {
  const std::optional<std::u16string> expected = ref::DecodeUtf8(bytes);
  const dide::DecodedText loaded = Load(TextEncoding::UTF8(), bytes);
  FUZZ_CHECK(loaded.complete == (expected.has_value() && !HasNul(*expected)));
  FUZZ_CHECK(loaded.text == ControlForm(expected.value_or(std::u16string())));

  if (expected) {
    const ref::Encoded saved = Save(TextEncoding::UTF8(), *expected);
    FUZZ_CHECK(saved.bytes == bytes);
    FUZZ_CHECK(saved.exact);
  }
}

void CheckUtf8Encoding(const std::u16string& text) {
  bool expected_exact = false;
  const ref::Encoded saved = Save(TextEncoding::UTF8(), text);
  FUZZ_CHECK(saved.bytes == ref::EncodeUtf8(text, &expected_exact));
  FUZZ_CHECK(saved.exact == expected_exact);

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
  FUZZ_CHECK(Load(TextEncoding::UTF8(), saved.bytes).text == ControlForm(expected));
}

void CheckUtf16(const Bytes& bytes) {
  const Bytes even(bytes.begin(),
                   bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2 * 2));
  for (const bool little : {true, false}) {
    const TextEncoding& encoding =
        little ? TextEncoding::Unicode() : TextEncoding::BigEndianUnicode();
    const std::u16string expected = ref::DecodeUtf16(bytes, little);
    const dide::DecodedText loaded = Load(encoding, bytes);
    FUZZ_CHECK(loaded.text == ControlForm(expected));
    FUZZ_CHECK(loaded.complete == !HasNul(expected));
    const ref::Encoded saved = Save(encoding, expected);
    FUZZ_CHECK(saved.bytes == even);
    FUZZ_CHECK(saved.exact);
  }
}

// Code page 65001 by the text layer's own path, named, against the plain
// replacing decoder: each maximal subpart of an ill-formed sequence one
// U+FFFD, exact only for well-formed bytes, and then the strict text.
void CheckAnsiDecoding(const Bytes& bytes) {
  const dide::AnsiCodec utf8(dide::sys::kUtf8CodePage);
  const ref::Decoded plain = ref::DecodeUtf8Replacing(bytes);
  const dide::sys::AnsiText ansi = utf8.Decode(ref::AsSpan(bytes));
  FUZZ_CHECK(ansi.text == plain.text);
  FUZZ_CHECK(ansi.exact == plain.complete);
  const std::optional<std::u16string> strict = ref::DecodeUtf8(bytes);
  FUZZ_CHECK(ansi.exact == strict.has_value());
  if (strict)
    FUZZ_CHECK(ansi.text == *strict);
  const dide::DecodedText loaded =
      dide::DecodeForControl(TextEncoding::ANSI(), ref::AsSpan(bytes), utf8);
  FUZZ_CHECK(loaded.text == ControlForm(plain.text));
  FUZZ_CHECK(loaded.complete == (plain.complete && !HasNul(plain.text)));
}

void CheckAnsiEncoding(const std::u16string& text) {
  const dide::AnsiCodec utf8(dide::sys::kUtf8CodePage);
  bool exact = true;
  const Bytes plain = ref::EncodeUtf8(text, &exact);
  const dide::sys::AnsiBytes ansi = utf8.Encode(text);
  FUZZ_CHECK(ref::ToBytes(ansi.bytes.Span()) == plain);
  FUZZ_CHECK(ansi.exact == exact);
  dide::ChunkEncoder encoder(TextEncoding::ANSI(), utf8);
  FUZZ_CHECK(ref::ToBytes(encoder.Encode(text)) == plain);
  FUZZ_CHECK(encoder.Exact() == exact);

  // The working file relies on this: a text written in the ANSI code page
  // because it fits exactly reads back as the same text.
  if (exact)
    FUZZ_CHECK(ref::Decode(TextEncoding::ANSI(), plain).text == text);
}

// The breaks as a load makes them, from a UTF-16 file of the text.
void CheckLineBreaks(const std::u16string& text) {
  const std::u16string normalised =
      Load(TextEncoding::Unicode(), ref::EncodeUtf16(text, true)).text;
  FUZZ_CHECK(normalised == ControlForm(text));
  for (std::size_t i = 0; i < normalised.size(); ++i) {
    if (normalised[i] == u'\r')
      FUZZ_CHECK(i + 1 < normalised.size() && normalised[i + 1] == u'\n');
    if (normalised[i] == u'\n')
      FUZZ_CHECK(i > 0 && normalised[i - 1] == u'\r');
  }
  // A normalised text is left as it is.
  FUZZ_CHECK(Load(TextEncoding::Unicode(), ref::EncodeUtf16(normalised, true)).text == normalised);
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
  CheckAnsiDecoding(bytes);
  CheckAnsiEncoding(text);
  CheckLineBreaks(text);
  // Line breaks as they come out of the decoders.
  if (const std::optional<std::u16string> utf8 = ref::DecodeUtf8(bytes))
    CheckLineBreaks(*utf8);
  CheckLineBreaks(ref::Decode(TextEncoding::ANSI(), bytes).text);
  return 0;
}

#include "text/Codec.h"

#include <algorithm>

#include "sys/AnsiCodePage.h"
#include "text/Utf16.h"
#include "text/Utf8.h"

namespace dide {
namespace {

bool StartsWith(std::span<const std::byte> bytes, std::span<const std::byte> mark) {
  return bytes.size() >= mark.size() && std::equal(mark.begin(), mark.end(), bytes.begin());
}

}  // namespace

DetectedEncoding DetectEncoding(std::span<const std::byte> bytes) {
  for (const TextEncoding* candidate :
       {&TextEncoding::UTF8(), &TextEncoding::Unicode(), &TextEncoding::BigEndianUnicode()}) {
    if (StartsWith(bytes, candidate->Mark()))
      return {candidate, candidate->Mark().size()};
  }
  // No mark: the default encoding, and nothing skipped even where ANSI has a
  // mark of its own.
  return {&TextEncoding::ANSI(), 0};
}

DecodedText Decode(const TextEncoding& encoding, std::span<const std::byte> bytes) {
  if (encoding == TextEncoding::UTF8()) {
    std::optional<std::u16string> text = DecodeUtf8Strict(bytes);
    if (!text)
      return {std::u16string(), false};
    return {std::move(*text), true};
  }
  // An odd last byte is half a code unit, not a character: the text counts
  // as complete without it.
  if (encoding == TextEncoding::Unicode()) {
    return {DecodeUtf16(bytes, ByteOrder::kLittleEndian), true};
  }
  if (encoding == TextEncoding::BigEndianUnicode()) {
    return {DecodeUtf16(bytes, ByteOrder::kBigEndian), true};
  }
  if (encoding == TextEncoding::ANSI()) {
    sys::AnsiText ansi = sys::AnsiToText(bytes);
    return {std::move(ansi.text), ansi.exact};
  }
  return {std::u16string(), bytes.empty()};
}

EncodedText Encode(const TextEncoding& encoding, std::u16string_view text) {
  if (encoding == TextEncoding::UTF8()) {
    EncodedText encoded;
    encoded.bytes = EncodeUtf8(text, &encoded.exact);
    return encoded;
  }
  if (encoding == TextEncoding::Unicode()) {
    return {EncodeUtf16(text, ByteOrder::kLittleEndian), true};
  }
  if (encoding == TextEncoding::BigEndianUnicode()) {
    return {EncodeUtf16(text, ByteOrder::kBigEndian), true};
  }
  if (encoding == TextEncoding::ANSI()) {
    sys::AnsiBytes ansi = sys::TextToAnsi(text);
    return {std::move(ansi.bytes), ansi.exact};
  }
  return {sys::ByteBuffer(), text.empty()};
}

}  // namespace dide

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
  const TextEncoder encoder(encoding, text);
  EncodedText encoded;
  encoded.bytes = sys::ByteBuffer(encoder.Size());
  encoded.exact = encoder.Write(encoded.bytes.Span());
  return encoded;
}

TextEncoder::TextEncoder(const TextEncoding& encoding, std::u16string_view text)
    : encoding_(encoding), text_(text) {
  if (encoding == TextEncoding::UTF8()) {
    utf8_.emplace(text);
    size_ = utf8_->Size();
  } else if (encoding == TextEncoding::Unicode() || encoding == TextEncoding::BigEndianUnicode()) {
    size_ = 2 * text.size();
  } else if (encoding == TextEncoding::ANSI()) {
    ansi_.emplace(text);
    size_ = ansi_->Size();
  }
}

bool TextEncoder::Write(std::span<std::byte> out) const {
  if (utf8_) {
    utf8_->Write(out.data());
    return utf8_->Exact();
  }
  if (encoding_ == TextEncoding::Unicode()) {
    EncodeUtf16(text_, ByteOrder::kLittleEndian, out.data());
    return true;
  }
  if (encoding_ == TextEncoding::BigEndianUnicode()) {
    EncodeUtf16(text_, ByteOrder::kBigEndian, out.data());
    return true;
  }
  if (ansi_)
    return ansi_->Write(out.data());
  // UTF7 and ASCII: this program never encodes with them.
  return text_.empty();
}

}  // namespace dide

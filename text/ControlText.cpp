#include "text/ControlText.h"

#include <bit>
#include <utility>

#include "sys/AnsiCodePage.h"
#include "text/TextOfSize.h"
#include "text/simd/Utf16Units.h"
#include "text/simd/Utf8Decode.h"

namespace dide {
namespace {

const unsigned char* BytesOf(std::span<const std::byte> bytes) {
  return reinterpret_cast<const unsigned char*>(bytes.data());
}

}  // namespace

ControlTextDecoder::ControlTextDecoder(const TextEncoding& encoding,
                                       std::span<const std::byte> bytes)
    : bytes_(bytes) {
  std::size_t count = 0;  // the UTF-16 units to scan
  if (encoding == TextEncoding::UTF8()) {
    const simd::Utf8Scan scan = simd::ScanUtf8(BytesOf(bytes), bytes.size());
    if (!scan.well_formed) {
      complete_ = false;  // the text is empty
      return;
    }
    source_ = Source::kUtf8;
    end_ = scan.nul;
    size_ = scan.prefix_units + scan.prefix_missing_halves;
    complete_ = scan.nul == bytes.size();
    return;
  }
  if (encoding == TextEncoding::Unicode() || encoding == TextEncoding::BigEndianUnicode()) {
    // An odd last byte is half a code unit and is left out.
    count = bytes.size() / 2;
    const bool little_endian_host = std::endian::native == std::endian::little;
    swap_ = (encoding == TextEncoding::Unicode()) != little_endian_host;
    units_ = BytesOf(bytes);
  } else if (encoding == TextEncoding::ANSI()) {
    if (const std::optional<sys::AnsiControlScan> scan = sys::ScanAnsiForControl(bytes)) {
      source_ = Source::kAnsiPasses;
      size_ = scan->units;
      complete_ = !scan->cut;  // and all defined, which Write tells
      return;
    }
    sys::AnsiText ansi = sys::AnsiToText(bytes);
    decoded_ = std::move(ansi.text);
    complete_ = ansi.exact;
    units_ = reinterpret_cast<const unsigned char*>(decoded_.data());
    count = decoded_.size();
  } else {
    // UTF7 and ASCII: this program never reads with them.
    complete_ = bytes.empty();
    return;
  }
  const simd::UnitScan scan = simd::ScanUnits(units_, count, swap_, true);
  source_ = Source::kUnits;
  end_ = scan.nul;
  size_ = scan.nul + scan.missing_halves;
  breaks_change_ = scan.missing_halves != 0;
  complete_ = complete_ && scan.nul == count;
}

bool ControlTextDecoder::Write(std::span<char16_t> out) const {
  switch (source_) {
    case Source::kUtf8:
      simd::ConvertUtf8(BytesOf(bytes_), end_, out.data(), true);
      break;
    case Source::kUnits:
      simd::CopyUnits(units_, end_, out.data(), swap_, true);
      break;
    case Source::kAnsiPasses:
      return sys::DecodeAnsiForControl(bytes_, out.data()) && complete_;
    case Source::kNone:
      break;
  }
  return complete_;
}

ControlText ControlTextDecoder::Take() {
  // A text the system decoded is kept as it is when no break needs a change.
  if (source_ == Source::kUnits && !decoded_.empty() && !breaks_change_) {
    decoded_.resize(size_);
    source_ = Source::kNone;
    return {std::move(decoded_), complete_};
  }
  bool complete = complete_;
  std::u16string text = TextOfSize(size_, [&](char16_t* out) { complete = Write({out, size_}); });
  return {std::move(text), complete};
}

ControlText DecodeForControl(const TextEncoding& encoding, std::span<const std::byte> bytes) {
  return ControlTextDecoder(encoding, bytes).Take();
}

}  // namespace dide

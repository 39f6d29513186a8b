#include "text/ControlText.h"

#include <bit>
#include <utility>

#include "sys/AnsiCodePage.h"
#include "sys/TextOfSize.h"
#include "text/Codec.h"

namespace dide {
namespace {

const unsigned char* BytesOf(std::span<const std::byte> bytes) {
  return reinterpret_cast<const unsigned char*>(bytes.data());
}

}  // namespace

ControlTextDecoder::ControlTextDecoder(const TextEncoding& encoding,
                                       std::span<const std::byte> bytes) {
  const bool little_endian_host = std::endian::native == std::endian::little;
  if (encoding == TextEncoding::UTF8()) {
    utf8_.emplace(BytesOf(bytes), bytes.size());
    if (!utf8_->WellFormed()) {
      complete_ = false;  // the text is empty
      utf8_.reset();
      return;
    }
    size_ = utf8_->ControlTextSize();
    complete_ = !utf8_->HasNul();
    return;
  }
  if (encoding == TextEncoding::Unicode() || encoding == TextEncoding::BigEndianUnicode()) {
    // An odd last byte is half a code unit and is left out.
    const std::size_t count = bytes.size() / 2;
    const bool swap = (encoding == TextEncoding::Unicode()) != little_endian_host;
    units_.emplace(BytesOf(bytes), count, swap, true);
    size_ = units_->CopySize(true);
    complete_ = units_->Nul() == count;
    return;
  }
  if (encoding == TextEncoding::ANSI()) {
    if (const std::optional<sys::AnsiControlScan> scan = sys::ScanAnsiForControl(bytes)) {
      ansi_ = bytes;
      ansi_passes_ = true;
      size_ = scan->units;
      complete_ = !scan->cut;  // and all defined, which Write tells
      return;
    }
  }
  // Decoded by other means first; its breaks and NUL are then found in the
  // text.
  DecodedText decoded = Decode(encoding, bytes);
  decoded_ = std::move(decoded.text);
  units_.emplace(reinterpret_cast<const unsigned char*>(decoded_.data()), decoded_.size(), false,
                 true);
  size_ = units_->CopySize(true);
  complete_ = decoded.complete && units_->Nul() == decoded_.size();
}

bool ControlTextDecoder::Write(std::span<char16_t> out) const {
  if (ansi_passes_)
    return sys::DecodeAnsiForControl(ansi_, out.data()) && complete_;
  if (utf8_) {
    utf8_->WriteControlText(out.data());
  } else if (units_) {
    units_->CopyInto(out.data(), true);
  }
  return complete_;
}

ControlText ControlTextDecoder::Take() {
  // A text decoded by other means is kept as it is when no break needs a
  // change.
  if (!utf8_ && units_ && units_->MissingHalves() == 0 && !decoded_.empty()) {
    units_.reset();
    decoded_.resize(size_);
    return {std::move(decoded_), complete_};
  }
  bool complete = complete_;
  std::u16string text = sys::TextOfSize(size_, [&](char16_t* out) {
    complete = Write({out, size_});
  });
  return {std::move(text), complete};
}

ControlText DecodeForControl(const TextEncoding& encoding, std::span<const std::byte> bytes) {
  return ControlTextDecoder(encoding, bytes).Take();
}

}  // namespace dide

#include "text/Utf16Form.h"

#include <bit>
#include <optional>
#include <utility>
#include <vector>

#include "sys/AnsiCodePage.h"
#include "text/TextOfSize.h"
#include "text/Utf8Replacing.h"
#include "text/simd/Options.h"
#include "text/simd/Utf16Units.h"
#include "text/simd/Utf8Decode.h"

namespace dide {
namespace {

const unsigned char* BytesOf(std::span<const std::byte> bytes) {
  return reinterpret_cast<const unsigned char*>(bytes.data());
}

// The decode in its two passes: making the decoder measures the text, Write
// writes it. The bytes must outlive the decoder.
class Utf16FormDecoder {
 public:
  // Throws std::bad_alloc.
  Utf16FormDecoder(const TextEncoding& encoding, std::span<const std::byte> bytes,
                   AnsiCodec ansi = AnsiCodec::System());
  Utf16FormDecoder(const Utf16FormDecoder&) = delete;
  Utf16FormDecoder& operator=(const Utf16FormDecoder&) = delete;

  // Code units of the text.
  std::size_t Size() const { return size_; }
  // Writes the Size() units of the text to `out`, which must hold as many,
  // and returns what DecodedText's `complete` would be.
  bool Write(std::span<char16_t> out) const;
  // The text in memory of its own. Throws std::bad_alloc.
  DecodedText Take();

 private:
  enum class Source {
    kNone,      // nothing to write: ill-formed UTF-8, or an encoding never read
    kUtf8,      // the bytes up to `end_`, well-formed UTF-8
    kUnits,     // `end_` UTF-16 units at `units_`, in `order_`
    kReplacing  // ill-formed UTF-8 read as code page 65001 reads it
  };

  Source source_ = Source::kNone;
  std::span<const std::byte> bytes_;
  const unsigned char* units_ = nullptr;
  std::size_t end_ = 0;  // where the text stops: its first U+0000, or its end
  simd::UnitOrder order_ = simd::UnitOrder::kNative;
  // A text the ANSI code page decoded by the system's means; its breaks and
  // NUL are then found in the text.
  std::u16string decoded_;
  bool breaks_change_ = false;
  std::size_t size_ = 0;
  bool complete_ = true;
};

}  // namespace

Utf16FormDecoder::Utf16FormDecoder(const TextEncoding& encoding, std::span<const std::byte> bytes,
                                   AnsiCodec ansi)
    : bytes_(bytes) {
  std::size_t count = 0;  // the UTF-16 units to scan
  const bool ansi_utf8 = encoding == TextEncoding::ANSI() && ansi.IsUtf8();
  if (WritesUtf8(encoding, ansi)) {
    // The fast strict scan first: it decides for almost every file.
    const simd::Utf8Scan scan = simd::ScanUtf8(BytesOf(bytes), bytes.size());
    if (!scan.well_formed) {
      complete_ = false;
      if (!ansi_utf8)
        return;  // UTF-8 with its mark is read strictly: the text is empty
      // ANSI at 65001 shows what it can, each ill-formed sequence as U+FFFD.
      source_ = Source::kReplacing;
      size_ = ScanUtf8Replacing(BytesOf(bytes), bytes.size(), Utf8Reading::kForControl).units;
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
    order_ = simd::OrderOfUnits(encoding == TextEncoding::Unicode());
    units_ = BytesOf(bytes);
  } else if (encoding == TextEncoding::ANSI()) {
    // Another code page: the system's conversion, then the text's breaks.
    sys::AnsiText text = ansi.Decode(bytes);
    decoded_ = std::move(text.text);
    complete_ = text.exact;
    units_ = reinterpret_cast<const unsigned char*>(decoded_.data());
    count = decoded_.size();
  } else {
    // UTF7 and ASCII: this program never reads with them.
    complete_ = bytes.empty();
    return;
  }
  const simd::UnitScan scan = simd::ScanUnits(units_, count, order_, simd::AtNul::kStop);
  source_ = Source::kUnits;
  end_ = scan.nul;
  size_ = scan.nul + scan.missing_halves;
  breaks_change_ = scan.missing_halves != 0;
  complete_ = complete_ && scan.nul == count;
}

bool Utf16FormDecoder::Write(std::span<char16_t> out) const {
  switch (source_) {
    case Source::kUtf8:
      simd::ConvertUtf8(BytesOf(bytes_), end_, out.data(), simd::Breaks::kCrLf);
      break;
    case Source::kUnits:
      simd::CopyUnits(units_, end_, out.data(), order_, simd::Breaks::kCrLf);
      break;
    case Source::kReplacing:
      DecodeUtf8Replacing(BytesOf(bytes_), bytes_.size(), Utf8Reading::kForControl, out.data());
      break;
    case Source::kNone:
      break;
  }
  return complete_;
}

DecodedText Utf16FormDecoder::Take() {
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

DecodedText DecodeForControl(const TextEncoding& encoding, std::span<const std::byte> bytes,
                             AnsiCodec ansi) {
  return Utf16FormDecoder(encoding, bytes, ansi).Take();
}

std::u16string TextForControl(std::u16string_view text) {
  const auto* units = reinterpret_cast<const unsigned char*>(text.data());
  const simd::UnitScan scan =
      simd::ScanUnits(units, text.size(), simd::UnitOrder::kNative, simd::AtNul::kStop);
  return TextOfSize(scan.nul + scan.missing_halves, [&](char16_t* out) {
    simd::CopyUnits(units, scan.nul, out, simd::UnitOrder::kNative, simd::Breaks::kCrLf);
  });
}

namespace {

class Utf16FormLoad final : public TextLoad {
 public:
  Utf16FormLoad(const TextEncoding& encoding, std::size_t size, Utf16TextTaker take, AnsiCodec ansi)
      : encoding_(encoding), size_(size), take_(std::move(take)), ansi_(ansi) {}

  bool Append(std::span<const std::byte> piece) override {
    if (decoded_)
      return piece.empty();  // more than announced
    if (gathered_.empty() && piece.size() == size_) {
      decoded_ = DecodeForControl(encoding_, piece, ansi_);
      return true;
    }
    if (gathered_.empty())
      gathered_.reserve(size_);  // one allocation where the size was right
    gathered_.insert(gathered_.end(), piece.begin(), piece.end());
    return true;
  }

  LoadResult Finish() override {
    if (!decoded_)
      decoded_ = DecodeForControl(encoding_, gathered_, ansi_);
    gathered_ = std::vector<std::byte>();
    const bool complete = decoded_->complete;
    if (!take_(std::move(decoded_->text)))
      return {};
    return {true, complete};
  }

 private:
  const TextEncoding& encoding_;
  std::size_t size_;
  Utf16TextTaker take_;
  AnsiCodec ansi_;
  std::vector<std::byte> gathered_;
  std::optional<DecodedText> decoded_;
};

}  // namespace

std::unique_ptr<TextLoad> LoadIntoUtf16Form(const TextEncoding& encoding, std::size_t size,
                                            Utf16TextTaker take, AnsiCodec ansi) {
  return std::make_unique<Utf16FormLoad>(encoding, size, std::move(take), ansi);
}

}  // namespace dide

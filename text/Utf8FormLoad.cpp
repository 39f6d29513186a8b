#include "text/Utf8FormLoad.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "sys/MemoryAdvice.h"
#include "text/ControlText.h"
#include "text/Utf8Form.h"
#include "text/simd/Utf16Units.h"
#include "text/simd/Utf8Breaks.h"
#include "text/simd/Utf8Decode.h"
#include "util/Utf16.h"

namespace dide {
namespace {

using Byte = unsigned char;

// Hands the pieces to the control, or, without a load, only measures them.
class PieceTaker {
 public:
  explicit PieceTaker(Utf8TextLoad* load) : load_(load) {}

  bool Take(const Byte* bytes, std::size_t size) {
    total_ += size;
    if (!load_ || size == 0)
      return true;
    return load_->Append(std::string_view(reinterpret_cast<const char*>(bytes), size));
  }
  bool Take(const Byte* begin, const Byte* end) {
    return Take(begin, static_cast<std::size_t>(end - begin));
  }
  std::size_t Total() const { return total_; }

  // The file's bytes [begin, end) have gone into the control: their memory
  // goes back to the system. From the start of the range before, so that
  // pages across the ranges' border go too.
  void Consumed(Byte* begin, Byte* end) {
    if (!load_)
      return;  // only measured; they are read again
    Byte* from = consumed_ ? consumed_ : begin;
    sys::ReleasePages(from, static_cast<std::size_t>(end - from));
    consumed_ = begin;
  }

 private:
  Utf8TextLoad* load_;
  std::size_t total_ = 0;
  Byte* consumed_ = nullptr;
};

// For texts whose size no scan tells: the pieces are made once to measure
// them, and once more for the control, which has reserved their size.
template <typename MakeParts>
bool MeasureThenLoad(Utf8TextLoad& load, const MakeParts& make) {
  PieceTaker measure(nullptr);
  make(measure);
  if (!load.Reserve(measure.Total()))
    return false;
  PieceTaker give(&load);
  return make(give) && load.Commit();
}

// Calls take(from, to) for consecutive pieces of bytes [0, size), each cut
// where Utf8Cut allows; stops when it returns false.
template <typename TakeRange>
bool ForEachPiece(Byte* bytes, std::size_t size, std::size_t piece, const TakeRange& take) {
  for (std::size_t from = 0; from < size;) {
    std::size_t to = size;
    if (size - from > piece)
      to = Utf8Cut(bytes, size, from + piece);
    if (!take(from, to))
      return false;
    from = to;
  }
  return true;
}

Utf8FormLoadResult LoadUtf8(Byte* bytes, std::size_t size, bool strict, TextControl& control,
                            std::size_t piece) {
  Utf8FormLoadResult result;
  std::unique_ptr<Utf8TextLoad> load = control.BeginUtf8Load();
  const simd::Utf8Scan scan = simd::ScanUtf8(bytes, size);
  if (scan.well_formed) {
    // The usual case: the text's size is known, and where its breaks are
    // already CR LF its pieces are the file's own bytes.
    const std::size_t text = scan.nul;
    result.complete = scan.nul == size;
    if (!load->Reserve(text + scan.prefix_missing_halves))
      return result;
    std::unique_ptr<Byte[]> buffer;
    if (scan.prefix_missing_halves != 0)
      buffer = std::make_unique_for_overwrite<Byte[]>(2 * piece + 2);
    PieceTaker give(load.get());
    result.taken = ForEachPiece(bytes, text, piece,
                                [&](std::size_t from, std::size_t to) {
                                  const bool taken =
                                      buffer ? give.Take(buffer.get(),
                                                         simd::CopyUtf8Breaks(
                                                             bytes + from, to - from, buffer.get()))
                                             : give.Take(bytes + from, bytes + to);
                                  give.Consumed(bytes + from, bytes + to);
                                  return taken;
                                }) &&
                   load->Commit();
    return result;
  }
  result.complete = false;
  if (strict) {
    // Ill-formed UTF-8 behind its mark gives an empty text.
    result.taken = load->Reserve(0) && load->Commit();
    return result;
  }
  // Without a mark each maximal ill-formed subpart shows as U+FFFD; a 00
  // byte is never part of one, so the text ends before the first.
  const auto* nul = static_cast<const Byte*>(std::memchr(bytes, 0, size));
  const std::size_t text = nul ? static_cast<std::size_t>(nul - bytes) : size;
  const auto repaired = std::make_unique_for_overwrite<Byte[]>(3 * piece + 9);
  const auto broken = std::make_unique_for_overwrite<Byte[]>(6 * piece + 18);
  result.taken = MeasureThenLoad(*load, [&](PieceTaker& taker) {
    return ForEachPiece(bytes, text, piece, [&](std::size_t from, std::size_t to) {
      const Utf8Repair repair =
          RepairUtf8(bytes + from, to - from, repaired.get(), Surrogates::kIllFormed);
      const std::size_t made = static_cast<std::size_t>(repair.end - repaired.get());
      const bool taken =
          taker.Take(broken.get(), simd::CopyUtf8Breaks(repaired.get(), made, broken.get()));
      taker.Consumed(bytes + from, bytes + to);
      return taken;
    });
  });
  return result;
}

Utf8FormLoadResult LoadUtf16(Byte* bytes, std::size_t size, bool little_endian,
                             TextControl& control, std::size_t piece) {
  Utf8FormLoadResult result;
  std::unique_ptr<Utf8TextLoad> load = control.BeginUtf8Load();
  // An odd last byte is half a code unit and is left out.
  const std::size_t count = size / 2;
  const simd::UnitOrder order = simd::OrderOfUnits(little_endian);
  const bool swap = order == simd::UnitOrder::kSwapped;
  const std::size_t text = simd::ScanUnits(bytes, count, order, simd::AtNul::kStop).nul;
  result.complete = text == count;
  const std::size_t piece_units = std::max<std::size_t>(piece / 2, 2);
  const auto units = std::make_unique_for_overwrite<char16_t[]>(2 * piece_units);
  const auto made = std::make_unique_for_overwrite<Byte[]>(6 * piece_units);
  result.taken = MeasureThenLoad(*load, [&](PieceTaker& taker) {
    for (std::size_t from = 0; from < text;) {
      std::size_t to = std::min(text, from + piece_units);
      // Not between the CR and LF of a pair, nor between a pair's halves.
      if (to < text) {
        const char16_t last = simd::scalar::UnitAt(bytes, to - 1, swap);
        if (last == u'\r' || IsHighSurrogate(last))
          --to;
      }
      char16_t* units_end =
          simd::CopyUnits(bytes + 2 * from, to - from, units.get(), order, simd::Breaks::kCrLf);
      const std::size_t unit_count = static_cast<std::size_t>(units_end - units.get());
      const bool taken =
          taker.Take(made.get(), Utf8FormFromUtf16(units.get(), unit_count, made.get()));
      taker.Consumed(bytes + 2 * from, bytes + 2 * to);
      if (!taken)
        return false;
      from = to;
    }
    return true;
  });
  return result;
}

// Code pages other than UTF-8 (and the encodings this program never reads
// with) decode to UTF-16 first, then go over in pieces.
Utf8FormLoadResult LoadThroughUtf16(const TextEncoding& encoding, std::span<const std::byte> bytes,
                                    TextControl& control, std::size_t piece) {
  Utf8FormLoadResult result;
  std::unique_ptr<Utf8TextLoad> load = control.BeginUtf8Load();
  const ControlText decoded = DecodeForControl(encoding, bytes);
  result.complete = decoded.complete;
  const std::u16string_view text = decoded.text;
  const std::size_t piece_units = std::max<std::size_t>(piece / 2, 2);
  const auto made = std::make_unique_for_overwrite<Byte[]>(3 * piece_units);
  result.taken = MeasureThenLoad(*load, [&](PieceTaker& taker) {
    for (std::size_t from = 0; from < text.size();) {
      std::size_t to = std::min(text.size(), from + piece_units);
      if (to < text.size() && IsHighSurrogate(text[to - 1]))
        --to;
      if (!taker.Take(made.get(), Utf8FormFromUtf16(text.data() + from, to - from, made.get())))
        return false;
      from = to;
    }
    return true;
  });
  return result;
}

}  // namespace

Utf8FormLoadResult LoadUtf8Form(const TextEncoding& encoding, std::span<std::byte> bytes,
                                TextControl& control, std::size_t piece_bytes) {
  auto* raw = reinterpret_cast<Byte*>(bytes.data());
  const std::size_t piece = std::max<std::size_t>(piece_bytes, 8);
  if (encoding == TextEncoding::UTF8())
    return LoadUtf8(raw, bytes.size(), true, control, piece);
  if (WritesUtf8(encoding))
    return LoadUtf8(raw, bytes.size(), false, control, piece);
  if (encoding == TextEncoding::Unicode() || encoding == TextEncoding::BigEndianUnicode())
    return LoadUtf16(raw, bytes.size(), encoding == TextEncoding::Unicode(), control, piece);
  return LoadThroughUtf16(encoding, bytes, control, piece);
}

}  // namespace dide

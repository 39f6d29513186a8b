#include "text/Utf8FormLoad.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "text/AnsiCodec.h"
#include "text/Characters.h"
#include "text/Utf8Form.h"
#include "text/simd/Utf16Units.h"
#include "text/simd/Utf8Breaks.h"
#include "text/simd/Utf8Decode.h"
#include "util/Utf16.h"
#include "util/Utf8.h"

namespace dide {
namespace {

using Byte = unsigned char;

enum class Source {
  kUtf8,       // strict: ill-formed anywhere gives an empty text
  kReplacing,  // ANSI at 65001: each ill-formed sequence a U+FFFD
  kLittle,     // UTF-16 little-endian
  kBig,        // UTF-16 big-endian
  kNone        // an encoding this form never reads: an empty text
};

Source SourceOf(const TextEncoding& encoding) {
  if (encoding == TextEncoding::UTF8())
    return Source::kUtf8;
  if (WritesUtf8(encoding))
    return Source::kReplacing;
  if (encoding == TextEncoding::Unicode())
    return Source::kLittle;
  if (encoding == TextEncoding::BigEndianUnicode())
    return Source::kBig;
  return Source::kNone;
}

// The bytes at the end of UTF-8 that the bytes after them may change: a CR,
// or the start of a character that they may complete.
std::size_t Utf8Tail(const Byte* bytes, std::size_t size) {
  if (size == 0)
    return 0;
  if (bytes[size - 1] == kCRByte)
    return 1;
  for (std::size_t back = std::min<std::size_t>(size, 3); back > 0; --back) {
    const Byte* p = bytes + size - back;
    if (*p < 0xC0)
      continue;
    const Utf8Step step = Utf8StepAt(p, back);
    if (!step.well_formed && step.length == back)
      return back;
  }
  return 0;
}

class Utf8FormLoad final : public TextLoad {
 public:
  Utf8FormLoad(const TextEncoding& encoding, std::size_t size, std::unique_ptr<Utf8FormSink> sink,
               std::size_t piece)
      : source_(SourceOf(encoding)),
        sink_(std::move(sink)),
        piece_(std::max<std::size_t>(piece, 8)),
        to_come_(size) {}

  bool Append(std::span<const std::byte> piece) override {
    const auto* bytes = reinterpret_cast<const Byte*>(piece.data());
    std::size_t size = piece.size();
    to_come_ -= std::min(to_come_, size);
    seen_ += size;
    // Bytes held from the piece before are joined with the first of this one,
    // a few at a time, until nothing is held.
    while (carry_size_ != 0 && size != 0 && !refused_) {
      const std::size_t more = std::min<std::size_t>(size, 4);
      Byte joined[sizeof carry_ + 4];
      std::memcpy(joined, carry_, carry_size_);
      std::memcpy(joined + carry_size_, bytes, more);
      const std::size_t joined_size = carry_size_ + more;
      carry_size_ = 0;
      bytes += more;
      size -= more;
      after_ = to_come_ + size;
      Feed(joined, joined_size, after_ == 0);
    }
    // The announced bytes are all here: nothing is held back.
    after_ = to_come_;
    if (size != 0 && !refused_)
      Feed(bytes, size, after_ == 0);
    return !refused_;
  }

  LoadResult Finish() override {
    if (!refused_ && carry_size_ != 0) {
      Byte held[sizeof carry_];
      std::memcpy(held, carry_, carry_size_);
      const std::size_t held_size = carry_size_;
      carry_size_ = 0;
      after_ = 0;
      Feed(held, held_size, true);
    }
    if (source_ == Source::kNone && seen_ != 0)
      complete_ = false;
    if (refused_ || !Reserve(0) || !sink_->Commit())
      return {};
    return {true, complete_};
  }

 private:
  // Takes bytes [bytes, bytes + size); `last` when no bytes follow them.
  void Feed(const Byte* bytes, std::size_t size, bool last) {
    switch (source_) {
      case Source::kUtf8:
      case Source::kReplacing:
        return FeedUtf8(bytes, size, last);
      case Source::kLittle:
      case Source::kBig:
        return FeedUtf16(bytes, size, last);
      case Source::kNone:
        return;
    }
  }

  void Hold(const Byte* bytes, std::size_t count) {
    std::memcpy(carry_, bytes, count);
    carry_size_ = count;
  }

  bool Reserve(std::size_t bytes) {
    if (reserved_)
      return true;
    reserved_ = true;
    if (!sink_->Reserve(bytes))
      refused_ = true;
    return !refused_;
  }

  // The room to reserve, measured on the first bytes given: `made` bytes of
  // text from `from` bytes of the file, and the bytes still to come made in
  // the same proportion, with a little more, since their share of lone
  // breaks or of wide characters may differ.
  std::size_t Expected(std::size_t made, std::size_t from) const {
    if (after_ == 0 || ended_)
      return made;
    const double rest = from == 0 ? static_cast<double>(after_)
                                  : static_cast<double>(after_) * static_cast<double>(made) /
                                        static_cast<double>(from);
    return made + static_cast<std::size_t>(rest) + after_ / 256;
  }

  void Give(const Byte* bytes, std::size_t size) {
    if (size != 0 && !refused_ &&
        !sink_->Append(std::string_view(reinterpret_cast<const char*>(bytes), size)))
      refused_ = true;
  }

  // Calls take(from, to) for consecutive ranges of [0, size), each cut where
  // Utf8Cut allows, until it returns false.
  template <typename Take>
  bool ForEachUtf8Piece(const Byte* bytes, std::size_t size, const Take& take) const {
    for (std::size_t from = 0; from < size;) {
      const std::size_t to = size - from > piece_ ? Utf8Cut(bytes, size, from + piece_) : size;
      if (!take(from, to))
        return false;
      from = to;
    }
    return true;
  }

  void FeedUtf8(const Byte* bytes, std::size_t size, bool last) {
    const std::size_t body = last ? size : size - Utf8Tail(bytes, size);
    Hold(bytes + body, size - body);
    if (failed_ || (ended_ && source_ == Source::kReplacing))
      return;
    const simd::Utf8Scan scan = simd::ScanUtf8(bytes, body);
    if (!scan.well_formed && source_ == Source::kUtf8) {
      // Ill-formed UTF-8 behind its mark gives an empty text.
      failed_ = true;
      complete_ = false;
      sink_->Discard();
      return;
    }
    if (ended_)
      return;  // only checked, after the text's end
    if (scan.well_formed) {
      // The usual case: the size is known, and where the breaks are already
      // CR LF the pieces are the file's own bytes.
      if (scan.nul != body) {
        ended_ = true;
        complete_ = false;
      }
      if (!Reserve(Expected(scan.nul + scan.prefix_missing_halves, body)))
        return;
      if (scan.prefix_missing_halves != 0 && !breaks_)
        breaks_ = std::make_unique_for_overwrite<Byte[]>(2 * piece_ + 2);
      ForEachUtf8Piece(bytes, scan.nul, [&](std::size_t from, std::size_t to) {
        if (scan.prefix_missing_halves != 0)
          Give(breaks_.get(),
               static_cast<std::size_t>(
                   simd::CopyUtf8Breaks(bytes + from, to - from, breaks_.get()) - breaks_.get()));
        else
          Give(bytes + from, to - from);
        return !refused_;
      });
      return;
    }
    // Each maximal ill-formed subpart as U+FFFD; a 00 byte is never part of
    // one, so the text ends before the first.
    complete_ = false;
    const auto* nul = static_cast<const Byte*>(std::memchr(bytes, 0, body));
    const std::size_t text = nul ? static_cast<std::size_t>(nul - bytes) : body;
    ended_ = nul != nullptr;
    if (!repaired_) {
      repaired_ = std::make_unique_for_overwrite<Byte[]>(3 * piece_ + 9);
      breaks_ = std::make_unique_for_overwrite<Byte[]>(6 * piece_ + 18);
    }
    const auto make = [&](std::size_t from, std::size_t to) {
      const Utf8Repair repair =
          RepairUtf8(bytes + from, to - from, repaired_.get(), Surrogates::kIllFormed);
      const std::size_t made = static_cast<std::size_t>(repair.end - repaired_.get());
      return static_cast<std::size_t>(simd::CopyUtf8Breaks(repaired_.get(), made, breaks_.get()) -
                                      breaks_.get());
    };
    if (!reserved_) {
      std::size_t measured = 0;
      ForEachUtf8Piece(bytes, text, [&](std::size_t from, std::size_t to) {
        measured += make(from, to);
        return true;
      });
      if (!Reserve(Expected(measured, body)))
        return;
    }
    ForEachUtf8Piece(bytes, text, [&](std::size_t from, std::size_t to) {
      Give(breaks_.get(), make(from, to));
      return !refused_;
    });
  }

  void FeedUtf16(const Byte* bytes, std::size_t size, bool last) {
    const simd::UnitOrder order = simd::OrderOfUnits(source_ == Source::kLittle);
    const bool swap = order == simd::UnitOrder::kSwapped;
    // An odd last byte is half a code unit: held, or at the end left out.
    std::size_t count = size / 2;
    if (!last && count != 0) {
      const char16_t unit = simd::scalar::UnitAt(bytes, count - 1, swap);
      if (unit == kCR || IsHighSurrogate(unit))
        --count;  // it may pair with the next unit
    }
    if (!last)
      Hold(bytes + 2 * count, size - 2 * count);
    if (ended_)
      return;
    const std::size_t text = simd::ScanUnits(bytes, count, order, simd::AtNul::kStop).nul;
    if (text != count) {
      ended_ = true;
      complete_ = false;
    }
    if (!units_) {
      units_ = std::make_unique_for_overwrite<char16_t[]>(2 * UnitsPerPiece());
      made_ = std::make_unique_for_overwrite<Byte[]>(6 * UnitsPerPiece());
    }
    // Consecutive ranges of units, none ending between the CR and LF of a
    // pair or between a pair's halves, each made into the control's form.
    const auto for_each = [&](const auto& take) {
      for (std::size_t from = 0; from < text;) {
        std::size_t to = std::min(text, from + UnitsPerPiece());
        if (to < text) {
          const char16_t unit = simd::scalar::UnitAt(bytes, to - 1, swap);
          if (unit == kCR || IsHighSurrogate(unit))
            --to;
        }
        char16_t* end =
            simd::CopyUnits(bytes + 2 * from, to - from, units_.get(), order, simd::Breaks::kCrLf);
        const Byte* made = Utf8FormFromUtf16(
            units_.get(), static_cast<std::size_t>(end - units_.get()), made_.get());
        if (!take(from, to, static_cast<std::size_t>(made - made_.get())))
          return;
        from = to;
      }
    };
    if (!reserved_) {
      std::size_t measured = 0;
      for_each([&](std::size_t, std::size_t, std::size_t made) {
        measured += made;
        return true;
      });
      if (!Reserve(Expected(measured, size)))
        return;
    }
    for_each([&](std::size_t, std::size_t, std::size_t made) {
      Give(made_.get(), made);
      return !refused_;
    });
  }

  std::size_t UnitsPerPiece() const { return std::max<std::size_t>(piece_ / 2, 2); }

  Source source_;
  std::unique_ptr<Utf8FormSink> sink_;
  std::size_t piece_;
  std::size_t to_come_;    // bytes still expected after those given
  std::size_t after_ = 0;  // bytes expected after those being fed
  std::size_t seen_ = 0;   // bytes given so far
  Byte carry_[4];          // held until the bytes after them come
  std::size_t carry_size_ = 0;
  bool reserved_ = false;
  bool refused_ = false;  // the sink ran out of memory
  bool failed_ = false;   // ill-formed UTF-8 behind its mark
  bool ended_ = false;    // the text ended at a U+0000
  bool complete_ = true;
  std::unique_ptr<Byte[]> breaks_;
  std::unique_ptr<Byte[]> repaired_;
  std::unique_ptr<char16_t[]> units_;
  std::unique_ptr<Byte[]> made_;
};

}  // namespace

std::unique_ptr<TextLoad> LoadIntoUtf8Form(const TextEncoding& encoding, std::size_t size,
                                           std::unique_ptr<Utf8FormSink> sink,
                                           std::size_t piece_bytes) {
  return std::make_unique<Utf8FormLoad>(encoding, size, std::move(sink), piece_bytes);
}

}  // namespace dide

/*
 * Splits a large input into pieces that can be scanned and converted separately, for UTF-8 bytes
 * and for UTF-16 units. The constructors choose the cuts, scan each piece through sys::RunPieces
 * and then combine the results in order; the later calls only read those results. The input is not
 * copied, so it must stay in place as long as the object is used.
 */
#include "text/Pieces.h"

#include <algorithm>

#include "sys/Parallel.h"
#include "sys/TextOfSize.h"

namespace dide {
namespace {

constexpr unsigned char kCR = 0x0D;
constexpr unsigned char kLF = 0x0A;

// Cuts [0, size) into `pieces` about equal parts, each cut moved on by
// `move(at)`; returns the pieces' bounds.
template <typename Move>
std::vector<std::size_t> Bounds(std::size_t size, std::size_t pieces, const Move& move) {
  // Every bound starts as `size`, which leaves the last one right without a step of its own.
  std::vector<std::size_t> bounds(pieces + 1, size);
  bounds[0] = 0;
  // With size 10 and 4 pieces the cuts start from 2, 4 and 6, and the last piece takes the
  // remaining 4. The max keeps the bounds from running backwards when a cut has been moved past
  // the next one; a piece may then be empty.
  for (std::size_t i = 1; i < pieces; ++i)
    bounds[i] = std::max(bounds[i - 1], std::min(size, move(size / pieces * i)));
  return bounds;
}

}  // namespace

Utf8Pieces::Utf8Pieces(const unsigned char* bytes, std::size_t size) : bytes_(bytes) {
  bounds_ = Bounds(size, sys::PiecesFor(size), [&](std::size_t at) {
    // To where a character begins: past at most three continuation bytes
    // (more would be ill-formed wherever the cut fell), then past the LF of
    // a CR LF pair.
    for (int k = 0; k < 3 && at < size && (bytes[at] & 0xC0) == 0x80; ++k)
      ++at;
    // A pair split between pieces would look like a lone CR and a lone LF, and each would be
    // counted as a break with a missing half.
    if (at > 0 && at < size && bytes[at - 1] == kCR && bytes[at] == kLF)
      ++at;
    return at;
  });
  scans_.resize(bounds_.size() - 1);
  sys::RunPieces(scans_.size(),
                 [&](std::size_t i) { scans_[i] = simd::ScanUtf8(bytes_ + bounds_[i], Size(i)); });
  last_ = scans_.size() - 1;
  for (std::size_t i = 0; i < scans_.size(); ++i) {
    well_formed_ = well_formed_ && scans_[i].well_formed;
    // The first piece for which Cut holds wins: once `last_` has left the final index, later
    // pieces no longer change it. The loop still runs on, because `well_formed_` covers all
    // pieces.
    if (Cut(i) && last_ == scans_.size() - 1)
      last_ = i;
  }
}

std::u16string Utf8Pieces::Text() const {
  // Running sums give each piece its place in the output: units of 5, 3 and 4 make offsets 0, 5
  // and 8 and a total of 12. Pieces can thus be written in any order.
  std::vector<std::size_t> at(scans_.size() + 1, 0);
  for (std::size_t i = 0; i < scans_.size(); ++i)
    at[i + 1] = at[i] + scans_[i].units;
  return sys::TextOfSize(at.back(), [&](char16_t* out) {
    sys::RunPieces(scans_.size(), [&](std::size_t i) {
      simd::ConvertUtf8(bytes_ + bounds_[i], Size(i), out + at[i], false);
    });
  });
}

std::u16string Utf8Pieces::ControlText() const {
  return sys::TextOfSize(ControlTextSize(), [&](char16_t* out) { WriteControlText(out); });
}

std::size_t Utf8Pieces::ControlTextSize() const {
  // The pieces before the one with the NUL hold none: their prefix is all.
  std::size_t size = 0;
  for (std::size_t i = 0; i <= last_; ++i)
    size += scans_[i].prefix_units + scans_[i].prefix_missing_halves;
  return size;
}

void Utf8Pieces::WriteControlText(char16_t* out) const {
  sys::RunPieces(last_ + 1, [&](std::size_t i) {
    const std::size_t size = scans_[i].prefix_units + scans_[i].prefix_missing_halves;
    simd::ConvertUtf8(bytes_ + bounds_[i], scans_[i].nul, out, true);
    out += size;
  });
}

UnitPieces::UnitPieces(const unsigned char* bytes, std::size_t count, bool swap, bool stop_at_nul)
    : bytes_(bytes), swap_(swap) {
  // Bounds count units here, not bytes, hence the factor 2 wherever one becomes an address. Only
  // CR LF is kept together; a surrogate pair may be parted, since units are copied and not
  // decoded.
  bounds_ = Bounds(count, sys::PiecesFor(2 * count), [&](std::size_t at) {
    if (at > 0 && at < count && simd::scalar::UnitAt(bytes, at - 1, swap) == u'\r' &&
        simd::scalar::UnitAt(bytes, at, swap) == u'\n')
      ++at;
    return at;
  });
  scans_.resize(bounds_.size() - 1);
  sys::RunPieces(scans_.size(), [&](std::size_t i) {
    scans_[i] =
        simd::ScanUnits(bytes_ + 2 * bounds_[i], bounds_[i + 1] - bounds_[i], swap_, stop_at_nul);
  });
  last_ = scans_.size() - 1;
  for (std::size_t i = 0; i < scans_.size(); ++i) {
    // A scan that stops short of its piece's length has met a NUL, and the text ends in that
    // piece.
    if (scans_[i].nul < bounds_[i + 1] - bounds_[i]) {
      last_ = i;
      break;
    }
  }
  for (std::size_t i = 0; i <= last_; ++i)
    missing_ += scans_[i].missing_halves;
  // An index into the whole input: with bounds 0, 100, 200 and a stop at unit 30 of the second
  // piece, it is 130.
  nul_ = bounds_[last_] + scans_[last_].nul;
}

std::u16string UnitPieces::Copy(bool normalise) const {
  return sys::TextOfSize(CopySize(normalise), [&](char16_t* out) { CopyInto(out, normalise); });
}

void UnitPieces::CopyInto(char16_t* out, bool normalise) const {
  sys::RunPieces(last_ + 1, [&](std::size_t i) {
    out = simd::CopyUnits(bytes_ + 2 * bounds_[i], scans_[i].nul, out, swap_, normalise);
  });
}

}  // namespace dide

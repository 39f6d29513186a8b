#pragma once
// The UTF-8 and UTF-16 passes of text/simd run over an input in pieces (see
// sys/Parallel.h: one piece in the program, many in the tests). The pieces
// are cut where a character begins and never between the CR and LF of a
// pair, so that each piece is checked, counted and converted as if it stood
// alone and the results join up to exactly those of the whole.

#include <cstddef>
#include <string>
#include <vector>

#include "text/simd/Utf16Units.h"
#include "text/simd/Utf8Decode.h"

namespace dide {

class Utf8Pieces {
 public:
  // Scans the bytes, which must outlive this.
  Utf8Pieces(const unsigned char* bytes, std::size_t size);

  bool WellFormed() const { return well_formed_; }
  // Whether the bytes hold a 00 byte (a U+0000).
  bool HasNul() const { return last_ < scans_.size() && Cut(last_); }

  // The whole text. Only for well-formed bytes. Throws std::bad_alloc.
  std::u16string Text() const;
  // The text before the first U+0000, each lone CR or LF as CR LF. Only for
  // well-formed bytes. Throws std::bad_alloc.
  std::u16string ControlText() const;
  // The same text's size, and the text written to `out`, which holds that
  // many units: for memory the caller has.
  std::size_t ControlTextSize() const;
  void WriteControlText(char16_t* out) const;

 private:
  bool Cut(std::size_t piece) const { return scans_[piece].nul < Size(piece); }
  std::size_t Size(std::size_t piece) const { return bounds_[piece + 1] - bounds_[piece]; }

  const unsigned char* bytes_;
  std::vector<std::size_t> bounds_;  // piece i is bytes [bounds_[i], bounds_[i + 1])
  std::vector<simd::Utf8Scan> scans_;
  bool well_formed_ = true;
  std::size_t last_ = 0;  // the piece with the first NUL, else the last piece
};

class UnitPieces {
 public:
  // Scans `count` UTF-16 units stored at `bytes` (see simd::ScanUnits),
  // stopping at the first U+0000 when `stop_at_nul`.
  UnitPieces(const unsigned char* bytes, std::size_t count, bool swap, bool stop_at_nul);

  // The index of the first U+0000, or the count.
  std::size_t Nul() const { return nul_; }
  // Units that normalising the breaks before it adds.
  std::size_t MissingHalves() const { return missing_; }

  // The units before Nul(), each lone break as CR LF when `normalise`, in
  // this processor's byte order. Throws std::bad_alloc.
  std::u16string Copy(bool normalise) const;
  // The same units' count, and the units written to `out`, which holds that
  // many: for memory the caller has.
  std::size_t CopySize(bool normalise) const { return nul_ + (normalise ? missing_ : 0); }
  void CopyInto(char16_t* out, bool normalise) const;

 private:
  const unsigned char* bytes_;
  bool swap_;
  std::vector<std::size_t> bounds_;
  std::vector<simd::UnitScan> scans_;
  std::size_t last_ = 0;
  std::size_t nul_ = 0;
  std::size_t missing_ = 0;
};

}  // namespace dide

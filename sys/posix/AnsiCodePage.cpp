#include "sys/AnsiCodePage.h"

#include <algorithm>
#include <vector>

#include "sys/Parallel.h"
#include "sys/TextOfSize.h"
#include "sys/cp932/Cp932.h"
#include "sys/cp932/Cp932Tables.h"

namespace dide::sys {
namespace {

// Where a large conversion is cut into pieces (see sys/Parallel.h), each
// converted as if it stood alone.
std::vector<std::size_t> Bounds(std::size_t size, std::size_t pieces) {
  std::vector<std::size_t> bounds(pieces + 1, size);
  bounds[0] = 0;
  for (std::size_t i = 1; i < pieces; ++i)
    bounds[i] = std::max(bounds[i - 1], size / pieces * i);
  return bounds;
}

}  // namespace

// Linux designates no ANSI code page. The program's users write Japanese, and
// its Windows build reads and writes code page 932 there, so the Linux build
// takes 932 too, converted exactly as Windows converts it: the same file reads
// the same on both.
std::uint32_t AnsiCodePage() {
  return 932;
}

AnsiText AnsiToText(std::span<const std::byte> bytes) {
  // A byte that is no lead byte always ends a character, so a piece may end
  // after one: each cut moves on past lead bytes.
  const auto* raw = reinterpret_cast<const unsigned char*>(bytes.data());
  std::vector<std::size_t> bounds = Bounds(bytes.size(), PiecesFor(bytes.size()));
  for (std::size_t i = 1; i + 1 < bounds.size(); ++i) {
    std::size_t& at = bounds[i];
    at = std::max(at, bounds[i - 1]);
    while (at > 0 && at < bytes.size() && cp932::tables::kLeadRow[raw[at - 1]] != 0)
      ++at;
  }
  const std::size_t pieces = bounds.size() - 1;
  auto piece = [&](std::size_t i) { return bytes.subspan(bounds[i], bounds[i + 1] - bounds[i]); };
  std::vector<std::size_t> at(pieces + 1, 0);
  RunPieces(pieces, [&](std::size_t i) { at[i + 1] = cp932::DecodedLength(piece(i)); });
  for (std::size_t i = 0; i < pieces; ++i)
    at[i + 1] += at[i];
  std::vector<char> exact(pieces, 1);
  AnsiText result;
  result.text = TextOfSize(at.back(), [&](char16_t* out) {
    RunPieces(pieces, [&](std::size_t i) { exact[i] = cp932::Decode(piece(i), out + at[i]); });
  });
  for (const char e : exact)
    result.exact = result.exact && e != 0;
  return result;
}

// In one piece: a load's text is cut at its first U+0000, so the pieces after
// it would be measured for nothing.
std::optional<AnsiControlScan> ScanAnsiForControl(std::span<const std::byte> bytes) {
  const cp932::ControlScan scan = cp932::ScanForControl(bytes);
  return AnsiControlScan{scan.units, scan.cut};
}

bool DecodeAnsiForControl(std::span<const std::byte> bytes, char16_t* out) {
  return cp932::DecodeForControl(bytes, out);
}

AnsiBytes TextToAnsi(std::u16string_view text) {
  const AnsiEncoder encoder(text);
  AnsiBytes result;
  result.bytes = ByteBuffer(encoder.Size());
  result.exact = encoder.Write(result.bytes.Data());
  return result;
}

// Each code unit is written on its own, so a piece may end anywhere.
AnsiEncoder::AnsiEncoder(std::u16string_view text) : text_(text) {
  const std::vector<std::size_t> bounds = Bounds(text.size(), PiecesFor(2 * text.size()));
  RunPieces(bounds.size() - 1, [&](std::size_t i) {
    size_ += cp932::EncodedLength(text.substr(bounds[i], bounds[i + 1] - bounds[i]));
  });
}

bool AnsiEncoder::Write(std::byte* out) const {
  const std::vector<std::size_t> bounds = Bounds(text_.size(), PiecesFor(2 * text_.size()));
  const std::size_t pieces = bounds.size() - 1;
  bool exact = exact_;
  RunPieces(pieces, [&](std::size_t i) {
    const std::u16string_view piece = text_.substr(bounds[i], bounds[i + 1] - bounds[i]);
    exact = cp932::Encode(piece, out) && exact;
    if (i + 1 < pieces)
      out += cp932::EncodedLength(piece);  // measured again: the tests' pieces only
  });
  return exact;
}

}  // namespace dide::sys

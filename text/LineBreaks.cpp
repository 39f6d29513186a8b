#include "text/LineBreaks.h"

#include <algorithm>
#include <vector>

#include "sys/Parallel.h"
#include "sys/TextOfSize.h"
#include "text/simd/Paragraphs.h"

#include "text/Pieces.h"

namespace dide {

std::u16string NormaliseLineBreaks(std::u16string text) {
  // First how many units the breaks need added, then one copy at that size.
  const UnitPieces pieces(reinterpret_cast<const unsigned char*>(text.data()), text.size(), false,
                          false);
  if (pieces.MissingHalves() == 0)
    return text;
  return pieces.Copy(true);
}

}  // namespace dide

namespace dide {

std::u16string ParagraphsToLineBreaks(std::u16string_view text) {
  // A separator is one unit, so the pieces may be cut anywhere.
  const std::size_t pieces = sys::PiecesFor(2 * text.size());
  auto piece = [&](std::size_t i) {
    const std::size_t from = text.size() / pieces * i;
    const std::size_t to = i + 1 == pieces ? text.size() : text.size() / pieces * (i + 1);
    return text.substr(from, to - from);
  };
  std::vector<simd::ParagraphScan> found(pieces);
  sys::RunPieces(pieces, [&](std::size_t i) {
    found[i] = simd::ScanParagraphs(piece(i).data(), piece(i).size());
  });
  // Up to the piece with the first NUL, and in it up to the NUL.
  std::vector<std::size_t> at(pieces + 1, 0);
  std::size_t last = 0;
  for (; last < pieces; ++last) {
    at[last + 1] = at[last] + found[last].nul + found[last].separators;
    if (found[last].nul < piece(last).size())
      break;
  }
  const std::size_t used = std::min(last + 1, pieces);
  return sys::TextOfSize(at[used], [&](char16_t* out) {
    sys::RunPieces(used, [&](std::size_t i) {
      simd::CopyParagraphs(piece(i).data(), found[i].nul, out + at[i]);
    });
  });
}

}  // namespace dide

/*
 * Turns U+2029 separators into CR LF in two passes; "a", U+2029, "b" is sized as 3 + 1 = 4 units.
 */
#include "text/LineBreaks.h"

#include "text/TextOfSize.h"
#include "text/simd/Paragraphs.h"

namespace dide {

std::u16string ParagraphsToLineBreaks(std::u16string_view text) {
  const simd::ParagraphScan scan = simd::ScanParagraphs(text.data(), text.size());
  return TextOfSize(scan.nul + scan.separators,
                    [&](char16_t* out) { simd::CopyParagraphs(text.data(), scan.nul, out); });
}

}  // namespace dide

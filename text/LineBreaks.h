#pragma once

#include <string>
#include <string_view>

namespace dide {

// Makes every line break CR LF in one pass: CR LF stays, a CR not followed by
// LF and every other LF become CR LF; everything else, U+0000 included, is
// copied unchanged. The result is built in a buffer of exactly its size; a
// text that needs no change is returned as it came, without a copy.
std::u16string NormaliseLineBreaks(std::u16string text);

// The text of a document that separates its lines by U+2029, as Qt's text
// document does: each U+2029 becomes CR LF, and the text ends before its
// first U+0000. Built in one buffer of exactly its size. Throws
// std::bad_alloc.
std::u16string ParagraphsToLineBreaks(std::u16string_view text);

}  // namespace dide

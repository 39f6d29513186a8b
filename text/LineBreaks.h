#pragma once

#include <string>
#include <string_view>

namespace dide {

// The text of a document that separates its lines by U+2029, as Qt's text
// document does: each U+2029 becomes CR LF, and the text ends before its
// first U+0000. Built in one buffer of exactly its size. Throws
// std::bad_alloc.
std::u16string ParagraphsToLineBreaks(std::u16string_view text);

}  // namespace dide

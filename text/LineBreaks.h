#pragma once

#include <string>

namespace dide {

// Makes every line break CR LF in one pass: CR LF stays, a CR not followed by
// LF and every other LF become CR LF; everything else, U+0000 included, is
// copied unchanged. The result is built in a buffer of exactly its size; a
// text that needs no change is returned as it came, without a copy.
std::u16string NormaliseLineBreaks(std::u16string text);

}  // namespace dide

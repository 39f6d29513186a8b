#pragma once

#include <string_view>

#include "text/TextEncoding.h"

namespace dide {

// The status bar's name for the encoding a file was read in, e.g. "[UTF-8]".
std::u16string_view EncodingLabel(const TextEncoding& encoding);

}  // namespace dide

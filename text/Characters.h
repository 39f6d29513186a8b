#pragma once
// The characters the text layer's rules turn on, named once for the codecs,
// their kernels and the save's chunks: the two halves of a line break (as
// UTF-16 units and as the bytes UTF-8 writes for them), and the halves of a
// UTF-16 surrogate pair (util/Utf16.h).

#include "util/Utf16.h"

namespace dide {

inline constexpr char16_t kCR = u'\r';
inline constexpr char16_t kLF = u'\n';
inline constexpr unsigned char kCRByte = 0x0D;
inline constexpr unsigned char kLFByte = 0x0A;

}  // namespace dide

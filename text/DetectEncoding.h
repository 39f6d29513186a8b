#pragma once
// The detection of a file's encoding from its first bytes.

#include <cstddef>
#include <span>

#include "text/TextEncoding.h"

namespace dide {

struct DetectedEncoding {
  const TextEncoding* encoding;  // never null
  std::size_t mark_size;         // bytes to skip before the text
};

// EF BB BF is UTF8, then FF FE Unicode, then FE FF BigEndianUnicode; a file
// that begins with none of them whole is ANSI (the default), nothing skipped.
DetectedEncoding DetectEncoding(std::span<const std::byte> bytes);

}  // namespace dide

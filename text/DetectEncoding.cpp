#include "text/DetectEncoding.h"

#include <algorithm>

namespace dide {
namespace {

bool StartsWith(std::span<const std::byte> bytes, std::span<const std::byte> mark) {
  return bytes.size() >= mark.size() && std::equal(mark.begin(), mark.end(), bytes.begin());
}

}  // namespace

DetectedEncoding DetectEncoding(std::span<const std::byte> bytes) {
  for (const TextEncoding* candidate :
       {&TextEncoding::UTF8(), &TextEncoding::Unicode(), &TextEncoding::BigEndianUnicode()}) {
    if (StartsWith(bytes, candidate->Mark()))
      return {candidate, candidate->Mark().size()};
  }
  // No mark: the default encoding, and nothing skipped even where ANSI has a
  // mark of its own.
  return {&TextEncoding::ANSI(), 0};
}

}  // namespace dide

/*
 * Converts paths between UTF-16 and native bytes, one pass each way. FromNativePath gives a byte
 * outside well-formed UTF-8 a code unit of its own, and ToNativePath tests for such units before
 * it considers surrogates.
 */
#include "sys/posix/NativePath.h"

#include "util/Utf16.h"
#include "util/Utf8.h"

namespace dide::sys {
namespace {

// Tied to the range in IsEscapedByte, which is this base plus 0x80 to 0xFF; change both together.
constexpr char16_t kEscapeBase = 0xDC00;

bool IsEscapedByte(char16_t c) {
  return c >= 0xDC80 && c <= 0xDCFF;
}

void AppendUtf8(std::string& out, std::uint32_t code_point) {
  unsigned char bytes[4];
  const unsigned char* end = PutUtf8(code_point, bytes);
  out.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(end - bytes));
}

}  // namespace

std::string ToNativePath(const Path& path) {
  std::string native;
  // Only a first guess: U+20AC is one unit but three bytes.
  native.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    const char16_t c = path[i];
    if (IsEscapedByte(c)) {
      native.push_back(static_cast<char>(c - kEscapeBase));
    } else if (IsHighSurrogate(c) && i + 1 < path.size() && IsLowSurrogate(path[i + 1]) &&
               !IsEscapedByte(path[i + 1])) {
      AppendUtf8(native, CodePointOfPair(c, path[i + 1]));
      ++i;
    } else if (IsSurrogate(c)) {
      AppendUtf8(native, kReplacementCharacter);  // never given by the system: it has no byte form
    } else {
      AppendUtf8(native, c);
    }
  }
  return native;
}

Path FromNativePath(std::string_view native) {
  Path path;
  // Enough for the whole result, as four bytes give at most two units.
  path.reserve(native.size());
  const auto* p = reinterpret_cast<const unsigned char*>(native.data());
  const unsigned char* const end = p + native.size();
  while (p < end) {
    const Utf8Step step = Utf8StepAt(p, static_cast<std::size_t>(end - p));
    if (!step.well_formed) {
      // A stray 0xE9 becomes 0xDCE9. Stepping one byte lets the next one start a sequence.
      path.push_back(static_cast<char16_t>(kEscapeBase + *p));
      ++p;
      continue;
    }
    const std::uint32_t code_point = Utf8CodePoint(p, step.length);
    if (code_point > 0xFFFF) {
      path.push_back(HighSurrogateOf(code_point));
      path.push_back(LowSurrogateOf(code_point));
    } else {
      path.push_back(static_cast<char16_t>(code_point));
    }
    p += step.length;
  }
  return path;
}

}  // namespace dide::sys

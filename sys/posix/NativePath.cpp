/*
 * Converts paths between the system's bytes and UTF-16 text. FromNativePath lets ReadSequence
 * judge the front of the input, then takes either a whole well-formed sequence or a single refused
 * byte, which it escapes. ToNativePath walks the units, writes an escape as its one byte and hands
 * other values to AppendUtf8.
 */
#include "sys/posix/NativePath.h"

#include <cstdint>

namespace dide::sys {
namespace {

constexpr char16_t kEscapeBase = 0xDC00;

bool IsEscapedByte(char16_t c) {
  return c >= 0xDC80 && c <= 0xDCFF;
}
bool IsHighSurrogate(char16_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

// The well-formed UTF-8 sequence at the start of `s`: its length and code
// point, or length 0.
struct Sequence {
  std::size_t length;
  std::uint32_t code_point;
};

// Reads s[0] unchecked, so `s` must not be empty; a sequence cut off by the end is refused by
// cont's bounds test.
Sequence ReadSequence(std::string_view s) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const auto cont = [&](std::size_t i, unsigned lo = 0x80, unsigned hi = 0xBF) {
    return i < s.size() && b(i) >= lo && b(i) <= hi;
  };
  const std::uint32_t b0 = b(0);
  if (b0 < 0x80)
    return {1, b0};
  if (b0 >= 0xC2 && b0 <= 0xDF && cont(1))
    return {2, ((b0 & 0x1F) << 6) | (b(1) & 0x3Fu)};
  // The second byte's range is narrowed twice: below E0 A0 the form would be overlong, and ED A0
  // 80 would decode to the surrogate D800, which must not be mistaken for an escape.
  if (b0 >= 0xE0 && b0 <= 0xEF && cont(1, b0 == 0xE0 ? 0xA0 : 0x80, b0 == 0xED ? 0x9F : 0xBF) &&
      cont(2)) {
    return {3, ((b0 & 0x0F) << 12) | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu)};
  }
  // F0 90 begins at U+10000 and F4 8F ends at U+10FFFF.
  if (b0 >= 0xF0 && b0 <= 0xF4 && cont(1, b0 == 0xF0 ? 0x90 : 0x80, b0 == 0xF4 ? 0x8F : 0xBF) &&
      cont(2) && cont(3)) {
    return {4,
            ((b0 & 0x07) << 18) | ((b(1) & 0x3Fu) << 12) | ((b(2) & 0x3Fu) << 6) | (b(3) & 0x3Fu)};
  }
  return {0, 0};
}

void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

std::string ToNativePath(const Path& path) {
  std::string native;
  native.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    const char16_t c = path[i];
    if (IsEscapedByte(c)) {
      native.push_back(static_cast<char>(c - kEscapeBase));
    } else if (IsHighSurrogate(c) && i + 1 < path.size() && IsLowSurrogate(path[i + 1]) &&
               !IsEscapedByte(path[i + 1])) {
      // D83D DE00 gives 10000 + (3D << 10) + 200 = 1F600, in hex.
      AppendUtf8(native, 0x10000 + ((c - 0xD800u) << 10) + (path[i + 1] - 0xDC00u));
      ++i;
    } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
      AppendUtf8(native, 0xFFFD);  // never given by the system: it has no byte form
    } else {
      AppendUtf8(native, c);
    }
  }
  return native;
}

Path FromNativePath(std::string_view native) {
  Path path;
  path.reserve(native.size());
  while (!native.empty()) {
    const Sequence seq = ReadSequence(native);
    if (seq.length == 0) {
      // ASCII is never refused, so the byte is 80 or more and lands in DC80..DCFF. Only this byte
      // is dropped, so reading resumes at the next one: E3 41 becomes DCE3 and "A".
      path.push_back(static_cast<char16_t>(kEscapeBase + static_cast<unsigned char>(native[0])));
      native.remove_prefix(1);
      continue;
    }
    if (seq.code_point >= 0x10000) {
      const std::uint32_t v = seq.code_point - 0x10000;
      path.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
      path.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    } else {
      path.push_back(static_cast<char16_t>(seq.code_point));
    }
    native.remove_prefix(seq.length);
  }
  return path;
}

}  // namespace dide::sys

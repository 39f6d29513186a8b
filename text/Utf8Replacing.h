#pragma once
// UTF-8 read the forgiving way, as the ANSI code page 65001 reads it: each
// ill-formed sequence becomes one U+FFFD per maximal subpart (the longest
// start of a well-formed sequence that the bytes hold, or else one byte), and
// the rest is decoded as usual. E.g. ED A0 80 gives three U+FFFD, C0 80 two,
// and F0 9F 98 at the end one.
//
// This is the plain, one-character-at-a-time decoder. It runs only on bytes
// that the fast strict scan has found ill-formed; well-formed bytes never
// come here.

#include <cstddef>

namespace dide {

struct Utf8ReplacingScan {
  // Code units that the decode writes.
  std::size_t units = 0;
  // Some sequence was replaced by U+FFFD.
  bool replaced = false;
  // A 00 byte ended the text before the bytes did (only for a control's
  // text).
  bool cut = false;
};

// What the text is read as: the whole of it, or the text a control holds
// (ending before the first U+0000, each CR not followed by LF and each LF not
// preceded by CR as CR LF).
enum class Utf8Reading { kWhole, kForControl };

Utf8ReplacingScan ScanUtf8Replacing(const unsigned char* bytes, std::size_t size,
                                    Utf8Reading reading);
// Writes the scan's units to `out`, which must hold that many, and returns
// the end of what it wrote.
char16_t* DecodeUtf8Replacing(const unsigned char* bytes, std::size_t size, Utf8Reading reading,
                              char16_t* out);

}  // namespace dide

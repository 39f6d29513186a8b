// The scalar reference of the break pass over UTF-8 bytes, one byte at a
// time, and the parts of it the fast form shares for its tail.
#include "text/Characters.h"
#include "text/simd/Utf8Breaks.h"

namespace dide::simd::scalar {

unsigned char* CopyBreak(const unsigned char* begin, const unsigned char* p,
                         const unsigned char* end, unsigned char* out) {
  const bool paired =
      *p == kCRByte ? p + 1 < end && p[1] == kLFByte : p > begin && p[-1] == kCRByte;
  if (paired) {
    *out++ = *p;
  } else {
    *out++ = kCRByte;
    *out++ = kLFByte;
  }
  return out;
}

unsigned char* CopyUtf8BreaksFrom(const unsigned char* begin, const unsigned char* p,
                                  const unsigned char* end, unsigned char* out) {
  for (; p < end; ++p) {
    if (*p == kCRByte || *p == kLFByte) {
      out = CopyBreak(begin, p, end, out);
    } else {
      *out++ = *p;
    }
  }
  return out;
}

}  // namespace dide::simd::scalar

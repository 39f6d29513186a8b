// The break pass over UTF-8 bytes in the best form the processor has.
#include "text/simd/Utf8Breaks.h"

namespace dide::simd {

unsigned char* CopyUtf8Breaks(const unsigned char* bytes, std::size_t size, unsigned char* out) {
#if defined(__SSE2__)
  return CopyUtf8BreaksSse2(bytes, size, out);
#else
  return CopyUtf8BreaksScalar(bytes, size, out);
#endif
}

}  // namespace dide::simd

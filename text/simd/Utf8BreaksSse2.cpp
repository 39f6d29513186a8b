// The break pass over UTF-8 bytes with SSE2, 16 bytes a step: a step without
// CR or LF is stored whole; otherwise what precedes the first break is, and
// the break is written as the scalar form writes it. Lines are tens of bytes
// long, so most steps hold no break.
#include "text/simd/Utf8Breaks.h"

#if defined(__SSE2__)

#include <emmintrin.h>

#include <bit>

#include "text/Characters.h"

namespace dide::simd {

unsigned char* CopyUtf8BreaksSse2(const unsigned char* bytes, std::size_t size,
                                  unsigned char* out) {
  const unsigned char* const end = bytes + size;
  const unsigned char* p = bytes;
  const __m128i cr = _mm_set1_epi8(static_cast<char>(kCRByte));
  const __m128i lf = _mm_set1_epi8(static_cast<char>(kLFByte));
  // The output from p on is at least as long as the input from p on, so a
  // whole store at `out` stays inside it while 16 input bytes are left.
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
    const unsigned mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf))));
    if (mask == 0) {
      p += 16;
      out += 16;
      continue;
    }
    const int before = std::countr_zero(mask);
    p += before;
    out = scalar::CopyBreak(bytes, p, end, out + before);
    ++p;
  }
  return scalar::CopyUtf8BreaksFrom(bytes, p, end, out);
}

}  // namespace dide::simd

#endif  // __SSE2__

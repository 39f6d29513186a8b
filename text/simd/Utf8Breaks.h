#pragma once
// The pass that makes every line break of a UTF-8 text CR LF: each CR not
// followed by LF and each LF not preceded by CR is written as CR LF, every
// other byte as it is. CR and LF never occur inside a multi-byte character,
// so the bytes need not be well-formed. As with the other kernels: a scalar
// reference, an SSE2 form (no AVX2 one, see text/simd/Kernels.cpp), and the
// best the processor has under the plain name.

#include <cstddef>

#include "text/simd/Cpu.h"

namespace dide::simd {

// Writes the `size` bytes (taken as the whole text: nothing precedes or
// follows them) to `out`, which must hold the result, at most 2 * size bytes;
// returns the end of what it wrote.
unsigned char* CopyUtf8Breaks(const unsigned char* bytes, std::size_t size, unsigned char* out);
inline unsigned char* CopyUtf8BreaksScalar(const unsigned char* bytes, std::size_t size,
                                           unsigned char* out);
#if defined(__SSE2__)
unsigned char* CopyUtf8BreaksSse2(const unsigned char* bytes, std::size_t size, unsigned char* out);
#endif

// Parts the fast form shares with the scalar one.
namespace scalar {

// Copies bytes [p, end) of the text that begins at `begin`, each lone break
// as CR LF; returns the end of what it wrote.
unsigned char* CopyUtf8BreaksFrom(const unsigned char* begin, const unsigned char* p,
                                  const unsigned char* end, unsigned char* out);
// Writes the one byte at p, a CR or an LF of the text [begin, end), as the
// scalar form does; returns the end of what it wrote.
unsigned char* CopyBreak(const unsigned char* begin, const unsigned char* p,
                         const unsigned char* end, unsigned char* out);

}  // namespace scalar

// The scalar reference over a whole input. Inline, so that only what calls
// it carries it: the tests, and a build without SSE2.
inline unsigned char* CopyUtf8BreaksScalar(const unsigned char* bytes, std::size_t size,
                                           unsigned char* out) {
  return scalar::CopyUtf8BreaksFrom(bytes, bytes, bytes + size, out);
}

}  // namespace dide::simd

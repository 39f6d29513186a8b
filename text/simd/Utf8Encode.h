#pragma once
// The two passes of a UTF-8 encode: the size of the bytes, then the bytes.
// A surrogate pair becomes one four-byte sequence; a lone surrogate has no
// UTF-8 form and is written as U+FFFD (EF BF BD). As with the decoders, each
// pass exists as a scalar reference, an SSE2 and an AVX2 form
// (text/simd/Kernels.h); those without a suffix run the best the processor
// has.

#include <cstddef>

#include "text/simd/Cpu.h"

namespace dide::simd {

struct Utf8Size {
  std::size_t bytes = 0;
  // False when a lone surrogate was met.
  bool exact = true;
};

Utf8Size SizeAsUtf8(const char16_t* text, std::size_t count);
inline Utf8Size SizeAsUtf8Scalar(const char16_t* text, std::size_t count);
#if defined(__SSE2__)
Utf8Size SizeAsUtf8Sse2(const char16_t* text, std::size_t count);
#endif
#if defined(DIDE_HAVE_AVX2_KERNELS)
Utf8Size SizeAsUtf8Avx2(const char16_t* text, std::size_t count);
#endif

// Writes the SizeAsUtf8(text, count).bytes bytes of the text to `out`.
void EncodeAsUtf8(const char16_t* text, std::size_t count, unsigned char* out);
inline void EncodeAsUtf8Scalar(const char16_t* text, std::size_t count, unsigned char* out);
#if defined(__SSE2__)
void EncodeAsUtf8Sse2(const char16_t* text, std::size_t count, unsigned char* out);
#endif
#if defined(DIDE_HAVE_AVX2_KERNELS)
void EncodeAsUtf8Avx2(const char16_t* text, std::size_t count, unsigned char* out);
#endif

namespace scalar {

// Sizes units [begin, count) of the text; `size` carries on from a fast
// form, which stopped at `begin` and counted a pair that straddles it.
void SizeAsUtf8(const char16_t* text, std::size_t begin, std::size_t count, Utf8Size& size);

// Encodes the character at text[i] (a pair if one begins there) and
// returns the index after it.
std::size_t EncodeCharacter(const char16_t* text, std::size_t i, std::size_t count,
                            unsigned char*& out);

}  // namespace scalar

// The scalar reference over a whole input: the parts above, which the fast
// forms run for what does not fill a vector, over all of it. Inline, so
// that only what calls it carries it: the tests, and a build without SSE2.
inline Utf8Size SizeAsUtf8Scalar(const char16_t* text, std::size_t count) {
  Utf8Size size;
  scalar::SizeAsUtf8(text, 0, count, size);
  return size;
}

inline void EncodeAsUtf8Scalar(const char16_t* text, std::size_t count, unsigned char* out) {
  for (std::size_t i = 0; i < count;)
    i = scalar::EncodeCharacter(text, i, count, out);
}

}  // namespace dide::simd

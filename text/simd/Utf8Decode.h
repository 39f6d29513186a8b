#pragma once
// The two passes of a UTF-8 decode. The first reads the bytes once and tells
// whether they are well-formed and how long their text is, so that the text
// is made at its exact size; the second writes the code units. Either pass
// can also make every line break CR LF on the way, so that a load needs no
// third pass for that.
//
// Each pass exists three times: a plain scalar reference, an SSE2 form and an
// AVX2 form (text/simd/Kernels.h); the functions without a suffix run the
// best form the processor has.

#include <cstddef>

#include "text/simd/Cpu.h"
#include "text/simd/Options.h"

namespace dide::simd {

struct Utf8Scan {
  // False when the bytes hold any ill-formed sequence; the counts below are
  // then meaningless.
  bool well_formed = true;
  // UTF-16 code units of the whole text.
  std::size_t units = 0;
  // Offset of the first 00 byte; the size of the bytes when there is none.
  std::size_t nul = 0;
  // Code units of the text before that byte.
  std::size_t prefix_units = 0;
  // How many code units making every break of that prefix CR LF adds: one
  // for each CR not followed by LF and for each LF not preceded by CR.
  std::size_t prefix_missing_halves = 0;
};

Utf8Scan ScanUtf8(const unsigned char* bytes, std::size_t size);
inline Utf8Scan ScanUtf8Scalar(const unsigned char* bytes, std::size_t size);
#if defined(__SSE2__)
Utf8Scan ScanUtf8Sse2(const unsigned char* bytes, std::size_t size);
#endif
#if defined(DIDE_HAVE_AVX2_KERNELS)
Utf8Scan ScanUtf8Avx2(const unsigned char* bytes, std::size_t size);
#endif

// Writes the text of well-formed UTF-8 to `out` and returns the end of what
// it wrote (the bytes are taken as the whole text: nothing precedes or
// follows them).
char16_t* ConvertUtf8(const unsigned char* bytes, std::size_t size, char16_t* out, Breaks breaks);
inline char16_t* ConvertUtf8Scalar(const unsigned char* bytes, std::size_t size, char16_t* out,
                                   Breaks breaks);
#if defined(__SSE2__)
char16_t* ConvertUtf8Sse2(const unsigned char* bytes, std::size_t size, char16_t* out,
                          Breaks breaks);
#endif
#if defined(DIDE_HAVE_AVX2_KERNELS)
char16_t* ConvertUtf8Avx2(const unsigned char* bytes, std::size_t size, char16_t* out,
                          Breaks breaks);
#endif

// Parts the fast forms share with the scalar one, for the bytes that do not
// fill a whole vector.
namespace scalar {

// The running counts of a scan, carried from one piece of the bytes to the
// next.
struct Utf8Tally {
  std::size_t units = 0;
  std::size_t nul = static_cast<std::size_t>(-1);  // none met yet
  std::size_t prefix_units = 0;
  std::size_t missing_halves = 0;
  bool last_was_cr = false;  // the last byte before the NUL was CR
};

// Counts bytes[begin, end) into `tally`; `begin` is an offset from the start
// of the text, so that the NUL's offset comes out right.
void TallyUtf8(const unsigned char* bytes, std::size_t begin, std::size_t end, Utf8Tally& tally);
// The scan's result from the finished tally of `size` bytes.
Utf8Scan Finish(const Utf8Tally& tally, std::size_t size, bool well_formed);

// Checks whole characters from `p`, which must begin one, until `p` reaches
// `until` or `end`, and leaves `p` where the last character checked ends.
// False when an ill-formed sequence was met.
bool ValidateUtf8(const unsigned char*& p, const unsigned char* until, const unsigned char* end);

// Converts the characters of [p, end) (well-formed and whole), lone breaks
// as CR LF when `normalise` (Breaks::kCrLf); `prev_cr` tells whether the byte
// before p was a CR and `next_lf` whether the byte after end is an LF.
char16_t* ConvertUtf8(const unsigned char* p, const unsigned char* end, char16_t* out,
                      bool normalise, bool prev_cr, bool next_lf);

// Converts the one character at p and returns the byte after it.
const unsigned char* ConvertCharacter(const unsigned char* p, char16_t*& out);

}  // namespace scalar

// The scalar reference over a whole input: the parts above, which the fast
// forms run for what does not fill a vector, over all of it. Inline, so
// that only what calls it carries it: the tests, and a build without SSE2.
inline Utf8Scan ScanUtf8Scalar(const unsigned char* bytes, std::size_t size) {
  const unsigned char* p = bytes;
  const bool well_formed = scalar::ValidateUtf8(p, bytes + size, bytes + size);
  scalar::Utf8Tally tally;
  scalar::TallyUtf8(bytes, 0, size, tally);
  return scalar::Finish(tally, size, well_formed);
}

inline char16_t* ConvertUtf8Scalar(const unsigned char* bytes, std::size_t size, char16_t* out,
                                   Breaks breaks) {
  return scalar::ConvertUtf8(bytes, bytes + size, out, breaks == Breaks::kCrLf, false, false);
}

}  // namespace dide::simd

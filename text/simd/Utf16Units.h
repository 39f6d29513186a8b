#pragma once
// The passes over UTF-16 code units: a UTF-16 file's bytes (in either byte
// order) or a text already decoded. The first pass finds the first U+0000
// and counts what normalising the line breaks before it adds; the second
// copies the units, swapping their bytes if asked and writing each lone CR
// or LF as CR LF.
//
// Units are read from bytes, two a unit, so that a file's bytes need no
// alignment and no copy. Each pass exists as a scalar reference, an SSE2 and
// an AVX2 form (text/simd/Kernels.h); those without a suffix run the best.

#include <cstddef>

#include "text/simd/Cpu.h"
#include "text/simd/Options.h"

namespace dide::simd {

struct UnitScan {
  // Index of the first U+0000 (`count` when there is none, or when the scan
  // was told not to stop at one).
  std::size_t nul = 0;
  // Units that making every break before it CR LF adds.
  std::size_t missing_halves = 0;
};

UnitScan ScanUnits(const unsigned char* bytes, std::size_t count, UnitOrder order, AtNul at_nul);
inline UnitScan ScanUnitsScalar(const unsigned char* bytes, std::size_t count, UnitOrder order,
                                AtNul at_nul);
#if defined(__SSE2__)
UnitScan ScanUnitsSse2(const unsigned char* bytes, std::size_t count, UnitOrder order,
                       AtNul at_nul);
#endif
#if defined(DIDE_HAVE_AVX2_KERNELS)
UnitScan ScanUnitsAvx2(const unsigned char* bytes, std::size_t count, UnitOrder order,
                       AtNul at_nul);
#endif

// Writes the `count` units (the units are the whole text) and returns the end
// of what it wrote.
char16_t* CopyUnits(const unsigned char* bytes, std::size_t count, char16_t* out, UnitOrder order,
                    Breaks breaks);
inline char16_t* CopyUnitsScalar(const unsigned char* bytes, std::size_t count, char16_t* out,
                                 UnitOrder order, Breaks breaks);
#if defined(__SSE2__)
char16_t* CopyUnitsSse2(const unsigned char* bytes, std::size_t count, char16_t* out,
                        UnitOrder order, Breaks breaks);
#endif
#if defined(DIDE_HAVE_AVX2_KERNELS)
char16_t* CopyUnitsAvx2(const unsigned char* bytes, std::size_t count, char16_t* out,
                        UnitOrder order, Breaks breaks);
#endif

namespace scalar {

// The pieces below take `swap` for UnitOrder::kSwapped, `stop_at_nul` for
// AtNul::kStop and `normalise` for Breaks::kCrLf.

// Unit i of the `count` units at `bytes`.
char16_t UnitAt(const unsigned char* bytes, std::size_t i, bool swap);

// Continues a scan over units [begin, count) from the state a fast form
// reached: `missing` so far and whether unit begin - 1 was CR.
UnitScan ScanUnitsFrom(const unsigned char* bytes, std::size_t begin, std::size_t count, bool swap,
                       bool stop_at_nul, std::size_t missing, bool last_was_cr);

// Copies units [begin, end) of the `count` at `bytes`, lone breaks as CR LF
// when `normalise` (their neighbours are looked at within all `count`).
char16_t* CopyUnits(const unsigned char* bytes, std::size_t begin, std::size_t end,
                    std::size_t count, char16_t* out, bool swap, bool normalise);

}  // namespace scalar

// The scalar reference over a whole input: the parts above, which the fast
// forms run for what does not fill a vector, over all of it. Inline, so
// that only what calls it carries it: the tests, and a build without SSE2.
inline UnitScan ScanUnitsScalar(const unsigned char* bytes, std::size_t count, UnitOrder order,
                                AtNul at_nul) {
  return scalar::ScanUnitsFrom(bytes, 0, count, order == UnitOrder::kSwapped,
                               at_nul == AtNul::kStop, 0, false);
}

inline char16_t* CopyUnitsScalar(const unsigned char* bytes, std::size_t count, char16_t* out,
                                 UnitOrder order, Breaks breaks) {
  return scalar::CopyUnits(bytes, 0, count, count, out, order == UnitOrder::kSwapped,
                           breaks == Breaks::kCrLf);
}

}  // namespace dide::simd

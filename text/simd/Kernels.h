#pragma once
// The one table of the fast kernels: for each instruction set, its form of
// every pass, chosen once for this processor. The passes' plain names
// (ScanUtf8, ConvertUtf8, ...) run the chosen forms; the tests and the fuzz
// target hold every form the processor can run against the scalar one.

#include <cstddef>
#include <span>

#include "text/simd/Options.h"
#include "text/simd/Utf16Units.h"
#include "text/simd/Utf8Breaks.h"
#include "text/simd/Utf8Decode.h"
#include "text/simd/Utf8Encode.h"

namespace dide::simd {

struct Kernels {
  const char* name;
  Utf8Scan (*scan_utf8)(const unsigned char* bytes, std::size_t size);
  char16_t* (*convert_utf8)(const unsigned char* bytes, std::size_t size, char16_t* out,
                            Breaks breaks);
  unsigned char* (*copy_utf8_breaks)(const unsigned char* bytes, std::size_t size,
                                     unsigned char* out);
  Utf8Size (*size_as_utf8)(const char16_t* text, std::size_t count);
  void (*encode_as_utf8)(const char16_t* text, std::size_t count, unsigned char* out);
  UnitScan (*scan_units)(const unsigned char* bytes, std::size_t count, UnitOrder order,
                         AtNul at_nul);
  char16_t* (*copy_units)(const unsigned char* bytes, std::size_t count, char16_t* out,
                          UnitOrder order, Breaks breaks);
};

// The scalar reference.
const Kernels& ScalarKernels();
// Every form this build has and this processor can run, the scalar reference
// first and the best last.
std::span<const Kernels> AvailableKernels();
// The best of them.
const Kernels& BestKernels();

}  // namespace dide::simd

/*
 * Builds one table of function pointers per instruction set and sends each plain-named pass
 * through the best table this processor can run. The first such call reaches BestKernels, which
 * has AvailableKernels build the list and then keeps a reference to its last entry; later calls
 * only follow that reference. The order in which the list is filled therefore decides what runs.
 */
#include "text/simd/Kernels.h"

#include <array>
#include <type_traits>

namespace dide::simd {
namespace {

constexpr Kernels kScalar = {
    .name = "scalar",
    .scan_utf8 = ScanUtf8Scalar,
    .convert_utf8 = ConvertUtf8Scalar,
    .copy_utf8_breaks = CopyUtf8BreaksScalar,
    .size_as_utf8 = SizeAsUtf8Scalar,
    .encode_as_utf8 = EncodeAsUtf8Scalar,
    .scan_units = ScanUnitsScalar,
    .copy_units = CopyUnitsScalar,
};
#if defined(__SSE2__)
constexpr Kernels kSse2 = {
    .name = "SSE2",
    .scan_utf8 = ScanUtf8Sse2,
    .convert_utf8 = ConvertUtf8Sse2,
    .copy_utf8_breaks = CopyUtf8BreaksSse2,
    .size_as_utf8 = SizeAsUtf8Sse2,
    .encode_as_utf8 = EncodeAsUtf8Sse2,
    .scan_units = ScanUnitsSse2,
    .copy_units = CopyUnitsSse2,
};
#endif
#if defined(DIDE_HAVE_AVX2_KERNELS)
// The break pass stops at every break, and lines are tens of bytes long: the
// SSE2 form serves AVX2 too.
#if defined(__SSE2__)
constexpr auto kAvx2Breaks = CopyUtf8BreaksSse2;
#else
// A 32-bit x86 build can have the AVX2 kernels without __SSE2__; its AVX2 table then takes the
// scalar break pass.
constexpr auto kAvx2Breaks = CopyUtf8BreaksScalar;
#endif
constexpr Kernels kAvx2 = {
    .name = "AVX2",
    .scan_utf8 = ScanUtf8Avx2,
    .convert_utf8 = ConvertUtf8Avx2,
    .copy_utf8_breaks = kAvx2Breaks,
    .size_as_utf8 = SizeAsUtf8Avx2,
    .encode_as_utf8 = EncodeAsUtf8Avx2,
    .scan_units = ScanUnitsAvx2,
    .copy_units = CopyUnitsAvx2,
};
#endif

// A plain array, which has no destructor: a save at the process's exit
// still runs the kernels after the exit has destroyed the other statics.
struct KernelList {
  std::array<Kernels, 3> forms{};
  // Entries from here on hold null pointers: with only the scalar and SSE2 forms added, count is 2
  // and forms[2] must not be called.
  std::size_t count = 0;
  // Unchecked: the three slots match the three Add calls in Available, so a fourth form needs a
  // larger array.
  void Add(const Kernels& kernels) { forms[count++] = kernels; }
};
static_assert(std::is_trivially_destructible_v<KernelList>);

KernelList Available() {
  KernelList available;
  available.Add(kScalar);
#if defined(__SSE2__)
  available.Add(kSse2);
#endif
#if defined(DIDE_HAVE_AVX2_KERNELS)
  // Compiling the AVX2 table does not mean the processor can run it, so this is asked at run time.
  if (HasAvx2())
    available.Add(kAvx2);
#endif
  return available;
}

}  // namespace

const Kernels& ScalarKernels() {
  return kScalar;
}

std::span<const Kernels> AvailableKernels() {
  // Filled on the first call, once even if threads race; the span points into it and stays valid
  // until the process ends.
  static const KernelList available = Available();
  return {available.forms.data(), available.count};
}

const Kernels& BestKernels() {
  // The scalar form is added unconditionally, so back() has an entry.
  static const Kernels& best = AvailableKernels().back();
  return best;
}

Utf8Scan ScanUtf8(const unsigned char* bytes, std::size_t size) {
  return BestKernels().scan_utf8(bytes, size);
}

char16_t* ConvertUtf8(const unsigned char* bytes, std::size_t size, char16_t* out, Breaks breaks) {
  return BestKernels().convert_utf8(bytes, size, out, breaks);
}

unsigned char* CopyUtf8Breaks(const unsigned char* bytes, std::size_t size, unsigned char* out) {
  return BestKernels().copy_utf8_breaks(bytes, size, out);
}

Utf8Size SizeAsUtf8(const char16_t* text, std::size_t count) {
  return BestKernels().size_as_utf8(text, count);
}

void EncodeAsUtf8(const char16_t* text, std::size_t count, unsigned char* out) {
  BestKernels().encode_as_utf8(text, count, out);
}

UnitScan ScanUnits(const unsigned char* bytes, std::size_t count, UnitOrder order, AtNul at_nul) {
  return BestKernels().scan_units(bytes, count, order, at_nul);
}

char16_t* CopyUnits(const unsigned char* bytes, std::size_t count, char16_t* out, UnitOrder order,
                    Breaks breaks) {
  return BestKernels().copy_units(bytes, count, out, order, breaks);
}

}  // namespace dide::simd

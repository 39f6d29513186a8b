#pragma once
// Which vector instructions the fast paths may use. SSE2 is part of every
// x86-64 processor and is used wherever the compiler targets it; AVX2 is
// asked of the processor once, at run time, because the program also runs
// on machines without it.

namespace dide::simd {

// True when the AVX2 kernels (compiled for AVX2, BMI1, BMI2 and POPCNT) may
// run on this processor.
bool HasAvx2();

}  // namespace dide::simd

// The AVX2 kernels are compiled only where the compiler can target them
// function by function, so that nothing else in the program needs AVX2.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define DIDE_HAVE_AVX2_KERNELS 1
#define DIDE_AVX2 __attribute__((target("avx2,bmi,bmi2,popcnt")))
#endif

#pragma once
// A property that a fuzz target checks: when it does not hold, the target
// says which one and where, and aborts, so that libFuzzer keeps the input as a
// crash and the run fails.

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                               \
  do {                                                                                      \
    if (!(condition)) {                                                                     \
      std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                         \
    }                                                                                       \
  } while (false)

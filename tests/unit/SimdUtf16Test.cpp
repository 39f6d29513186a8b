// The fast forms of the passes over UTF-16 code units against the scalar
// reference: every short run of the units that matter (NUL, CR, LF, their
// byte-swapped twins, others) at every offset around the edges of the
// 64-unit blocks and at the end, in both byte orders, then long random runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "text/simd/Kernels.h"

namespace dide::simd {
namespace {

// The fast forms: every row of the kernel table but the scalar one.
using Variant = Kernels;
std::span<const Variant> FastVariants() {
  return AvailableKernels().subspan(1);
}

std::string Show(const std::u16string& units) {
  std::string text;
  char hex[8];
  for (char16_t u : units) {
    std::snprintf(hex, sizeof hex, "%04X ", static_cast<unsigned>(u));
    text += hex;
  }
  return text;
}

constexpr std::size_t kGuard = 32;
constexpr char16_t kGuardUnit = 0xA5A5;

// Holds a variant against the scalar forms on `units` stored in a buffer of
// exactly their size, for each byte order and NUL rule.
bool Agrees(const Variant& variant, const std::u16string& units) {
  const std::size_t n = units.size();
  const auto bytes = std::make_unique<unsigned char[]>(2 * n + 1);
  std::memcpy(bytes.get(), units.data(), 2 * n);
  for (const UnitOrder order : {UnitOrder::kNative, UnitOrder::kSwapped}) {
    const bool swap = order == UnitOrder::kSwapped;
    for (const AtNul at_nul : {AtNul::kGoOn, AtNul::kStop}) {
      const bool stop = at_nul == AtNul::kStop;
      const UnitScan want = ScanUnitsScalar(bytes.get(), n, order, at_nul);
      const UnitScan got = variant.scan_units(bytes.get(), n, order, at_nul);
      EXPECT_EQ(got.nul, want.nul) << variant.name << " swap " << swap << ": " << Show(units);
      EXPECT_EQ(got.missing_halves, want.missing_halves)
          << variant.name << " swap " << swap << " stop " << stop << ": " << Show(units);
      if (got.nul != want.nul || got.missing_halves != want.missing_halves)
        return false;
    }
    for (const Breaks breaks : {Breaks::kAsTheyAre, Breaks::kCrLf}) {
      const bool normalise = breaks == Breaks::kCrLf;
      std::u16string expected(2 * n + 1, u'\0');
      expected.resize(static_cast<std::size_t>(
          CopyUnitsScalar(bytes.get(), n, expected.data(), order, breaks) - expected.data()));
      // Guard units after the exact size must stay as they are.
      const auto out = std::make_unique<char16_t[]>(expected.size() + kGuard);
      std::fill(out.get() + expected.size(), out.get() + expected.size() + kGuard, kGuardUnit);
      const char16_t* end = variant.copy_units(bytes.get(), n, out.get(), order, breaks);
      const std::u16string got(out.get(), static_cast<std::size_t>(end - out.get()));
      EXPECT_EQ(got, expected) << variant.name << " swap " << swap << " normalise " << normalise
                               << ": " << Show(units);
      const bool guarded =
          std::all_of(out.get() + expected.size(), out.get() + expected.size() + kGuard,
                      [](char16_t u) { return u == kGuardUnit; });
      EXPECT_TRUE(guarded) << variant.name << " wrote past the end: " << Show(units);
      if (got != expected || !guarded)
        return false;
    }
  }
  return true;
}

TEST(SimdUtf16, EveryShortRunAtEveryBlockEdge) {
  const char16_t telling[] = {0x0000, 0x000D, 0x000A, 0x0D00, 0x0A00, 0x0041, 0xD800, 0xFFFF};
  std::vector<std::u16string> pieces;
  for (char16_t a : telling) {
    for (char16_t b : telling) {
      for (char16_t c : telling)
        pieces.push_back({a, b, c});
    }
  }
  for (const Variant& variant : FastVariants()) {
    for (const std::u16string& piece : pieces) {
      for (std::size_t offset : {0, 1, 61, 62, 63, 64, 65, 127, 128}) {
        for (std::size_t after : {0, 1, 70}) {
          std::u16string units(offset, u'x');
          units += piece;
          units.append(after, u'y');
          ASSERT_TRUE(Agrees(variant, units));
        }
      }
    }
  }
}

TEST(SimdUtf16, RandomRunsOfEveryLength) {
  std::mt19937 random(5);
  const char16_t alphabet[] = {u'\r', u'\n', u'a', u'\0', u'\u3042', 0x0D00, 0x0A00};
  for (int round = 0; round < 2000; ++round) {
    std::u16string units(random() % 3000, u'a');
    // Mostly text, with breaks of every kind and now and then a NUL.
    for (char16_t& u : units)
      u = random() % 8 == 0 ? alphabet[random() % 7] : static_cast<char16_t>(0x20 + random() % 90);
    for (const Variant& variant : FastVariants())
      ASSERT_TRUE(Agrees(variant, units));
  }
}

}  // namespace
}  // namespace dide::simd

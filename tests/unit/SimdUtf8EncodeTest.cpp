// The fast forms of the UTF-8 encode against the scalar reference: every
// short run of the units where the encoding changes (ASCII, two and three
// bytes, both halves of surrogates, alone and paired) at every offset around
// the edges of the 8-, 16- and 64-unit blocks, inside ASCII, Japanese and
// accented fillers and at the end; then long random texts. The bytes go into
// a buffer of exactly their size followed by guard bytes that must stay.
#include <gtest/gtest.h>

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
constexpr unsigned char kGuardByte = 0xA5;

bool Agrees(const Variant& variant, const std::u16string& text) {
  const Utf8Size want = SizeAsUtf8Scalar(text.data(), text.size());
  const Utf8Size got = variant.size_as_utf8(text.data(), text.size());
  EXPECT_EQ(got.bytes, want.bytes) << variant.name << ": " << Show(text);
  EXPECT_EQ(got.exact, want.exact) << variant.name << ": " << Show(text);
  if (got.bytes != want.bytes || got.exact != want.exact)
    return false;
  std::vector<unsigned char> expected(want.bytes);
  EncodeAsUtf8Scalar(text.data(), text.size(), expected.data());
  const auto out = std::make_unique<unsigned char[]>(want.bytes + kGuard);
  std::memset(out.get() + want.bytes, kGuardByte, kGuard);
  variant.encode_as_utf8(text.data(), text.size(), out.get());
  // An empty vector's data() may be null, which memcmp must never see.
  const bool same = want.bytes == 0 || std::memcmp(out.get(), expected.data(), want.bytes) == 0;
  EXPECT_TRUE(same) << variant.name << ": " << Show(text);
  bool guarded = true;
  for (std::size_t k = 0; k < kGuard; ++k)
    guarded = guarded && out[want.bytes + k] == kGuardByte;
  EXPECT_TRUE(guarded) << variant.name << " wrote past the end: " << Show(text);
  return same && guarded;
}

TEST(SimdUtf8Encode, EveryShortRunAtEveryBlockEdge) {
  const char16_t telling[] = {0x0041, 0x007F, 0x0080, 0x07FF, 0x0800, 0xD7FF, 0xD800,
                              0xDBFF, 0xDC00, 0xDFFF, 0xE000, 0xFFFF, 0x000D, 0x0000};
  const char16_t fillers[] = {u'a', u'\u3042', u'\u00E9'};
  std::vector<std::u16string> pieces;
  for (char16_t a : telling) {
    pieces.push_back({a});
    for (char16_t b : telling) {
      pieces.push_back({a, b});
      for (char16_t c : {char16_t{0x0041}, char16_t{0xD800}, char16_t{0xDC00}, char16_t{0x3042}})
        pieces.push_back({a, b, c});
    }
  }
  for (const Variant& variant : FastVariants()) {
    for (char16_t filler : fillers) {
      for (const std::u16string& piece : pieces) {
        for (std::size_t offset : {0, 1, 7, 8, 15, 16, 27, 28, 63, 64, 65}) {
          for (std::size_t after : {0, 1, 12, 13, 40}) {
            std::u16string text(offset, filler);
            text += piece;
            text.append(after, filler);
            ASSERT_TRUE(Agrees(variant, text));
          }
        }
      }
    }
  }
}

TEST(SimdUtf8Encode, RandomTexts) {
  std::mt19937 random(11);
  for (int round = 0; round < 3000; ++round) {
    std::u16string text(random() % 1000, u'a');
    int kind = 0;
    for (char16_t& u : text) {
      if (random() % 40 == 0)
        kind = static_cast<int>(random() % 4);
      const unsigned r = random();
      switch (random() % 30 == 0 ? 3 : kind) {
        case 0:
          u = static_cast<char16_t>(0x20 + r % 0x60);
          break;
        case 1:
          u = static_cast<char16_t>(0x80 + r % 0x780);
          break;
        case 2:
          u = static_cast<char16_t>(0x3000 + r % 0x5000);
          break;
        default:
          u = static_cast<char16_t>(0xD800 + r % 0x800);  // halves, paired or not
          break;
      }
    }
    for (const Variant& variant : FastVariants())
      ASSERT_TRUE(Agrees(variant, text));
  }
}

}  // namespace
}  // namespace dide::simd

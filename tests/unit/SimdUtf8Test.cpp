// The fast forms of the UTF-8 passes against the scalar reference: every
// short sequence (all one- and two-byte ones, three- and four-byte ones over
// the bytes where the rules change) at every offset around the edges of the
// 16-, 32- and 64-byte blocks and near the end, then long random texts at
// every alignment. The scalar reference itself is held against the plain
// UTF-8 decoder of tests/fuzz/Reference.h on every sequence of up to four of
// the bytes where the rules change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "tests/fuzz/Reference.h"
#include "text/simd/Kernels.h"

namespace dide::simd {
namespace {

using Bytes = std::vector<unsigned char>;

// The fast forms: every row of the kernel table but the scalar one.
using Variant = Kernels;
std::span<const Variant> FastVariants() {
  return AvailableKernels().subspan(1);
}

std::string Show(const Bytes& bytes) {
  std::string text;
  char hex[4];
  for (unsigned char b : bytes) {
    std::snprintf(hex, sizeof hex, "%02X ", b);
    text += hex;
  }
  return text;
}

// The scalar conversion into a buffer large enough for anything.
std::u16string ScalarText(const Bytes& bytes, Breaks breaks) {
  std::u16string text(2 * bytes.size() + 1, u'\0');
  const char16_t* end = ConvertUtf8Scalar(bytes.data(), bytes.size(), text.data(), breaks);
  text.resize(static_cast<std::size_t>(end - text.data()));
  return text;
}

constexpr std::size_t kGuard = 32;
constexpr char16_t kGuardUnit = 0xA5A5;

// Holds one variant against the scalar forms on `bytes`, placed in a buffer
// of exactly their size so that a read or write past either end shows under
// AddressSanitizer. Returns false (after reporting) on a difference.
bool Agrees(const Variant& variant, const Bytes& bytes) {
  const auto copy = std::make_unique<unsigned char[]>(bytes.size() + 1);
  std::copy(bytes.begin(), bytes.end(), copy.get());
  const Utf8Scan want = ScanUtf8Scalar(bytes.data(), bytes.size());
  const Utf8Scan got = variant.scan_utf8(copy.get(), bytes.size());
  EXPECT_EQ(got.well_formed, want.well_formed) << variant.name << ": " << Show(bytes);
  if (got.well_formed != want.well_formed)
    return false;
  if (!want.well_formed)
    return true;
  EXPECT_EQ(got.units, want.units) << variant.name << ": " << Show(bytes);
  EXPECT_EQ(got.nul, want.nul) << variant.name << ": " << Show(bytes);
  EXPECT_EQ(got.prefix_units, want.prefix_units) << variant.name << ": " << Show(bytes);
  EXPECT_EQ(got.prefix_missing_halves, want.prefix_missing_halves)
      << variant.name << ": " << Show(bytes);
  if (got.units != want.units || got.nul != want.nul || got.prefix_units != want.prefix_units ||
      got.prefix_missing_halves != want.prefix_missing_halves)
    return false;
  for (const Breaks breaks : {Breaks::kAsTheyAre, Breaks::kCrLf}) {
    const std::u16string expected = ScalarText(bytes, breaks);
    // Guard units after the exact size must stay as they are.
    const auto out = std::make_unique<char16_t[]>(expected.size() + kGuard);
    std::fill(out.get() + expected.size(), out.get() + expected.size() + kGuard, kGuardUnit);
    const char16_t* end = variant.convert_utf8(copy.get(), bytes.size(), out.get(), breaks);
    const std::u16string text(out.get(), static_cast<std::size_t>(end - out.get()));
    EXPECT_EQ(text, expected) << variant.name << (breaks == Breaks::kCrLf ? " normalising: " : ": ")
                              << Show(bytes);
    const bool guarded =
        std::all_of(out.get() + expected.size(), out.get() + expected.size() + kGuard,
                    [](char16_t u) { return u == kGuardUnit; });
    EXPECT_TRUE(guarded) << variant.name << " wrote past the end: " << Show(bytes);
    if (text != expected || !guarded)
      return false;
  }
  return true;
}

// Offsets at which a piece of up to four bytes touches or straddles the edge
// of a 16-, 32- or 64-byte block.
const std::size_t kEdgeOffsets[] = {0, 1, 13, 14, 15, 16, 29, 30, 31, 32, 61, 62, 63, 64, 125, 128};

// `piece` inside ASCII filler at `offset`, with `after` filler bytes after it.
Bytes Embedded(const Bytes& piece, std::size_t offset, std::size_t after) {
  Bytes bytes(offset, 'a');
  bytes.insert(bytes.end(), piece.begin(), piece.end());
  bytes.insert(bytes.end(), after, 'a');
  return bytes;
}

// The bytes at which the rules for a first, second, third or fourth byte
// change, and the breaks and NUL.
const unsigned char kTelling[] = {0x00, 0x0A, 0x0D, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F,
                                  0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xED,
                                  0xEE, 0xEF, 0xF0, 0xF1, 0xF4, 0xF5, 0xFF};

TEST(SimdUtf8, TheScalarFormAgreesWithThePlainDecoder) {
  std::vector<Bytes> sequences = {{}};
  for (std::size_t length = 0; length < 4; ++length) {
    const std::size_t from = sequences.size();
    for (std::size_t i = 0; i < from; ++i) {
      if (sequences[i].size() != length)
        continue;
      for (const unsigned char b : kTelling) {
        Bytes longer = sequences[i];
        longer.push_back(b);
        sequences.push_back(longer);
      }
    }
  }
  for (const Bytes& bytes : sequences) {
    const std::optional<std::u16string> plain = reference::DecodeUtf8(bytes);
    ASSERT_EQ(ScanUtf8Scalar(bytes.data(), bytes.size()).well_formed, plain.has_value())
        << Show(bytes);
    if (plain) {
      ASSERT_EQ(ScalarText(bytes, Breaks::kAsTheyAre), *plain) << Show(bytes);
    }
  }
}

TEST(SimdUtf8, EveryShortSequenceAtEveryBlockEdge) {
  const std::span<const Variant> variants = FastVariants();
  std::vector<Bytes> pieces;
  for (unsigned a = 0; a < 256; ++a) {
    for (unsigned b = 0; b < 256; ++b)
      pieces.push_back({static_cast<unsigned char>(a), static_cast<unsigned char>(b)});
  }
  // Past the second byte only continuation or not matters, and where.
  const unsigned char later[] = {0x00, 0x0A, 0x41, 0x80, 0xBF, 0xC2, 0xE3, 0xF0};
  for (unsigned char a : kTelling) {
    for (unsigned char b : kTelling) {
      for (unsigned char c : kTelling) {
        pieces.push_back({a, b, c});
      }
      for (unsigned char c : later) {
        for (unsigned char d : later) {
          if (a >= 0xE0)  // four bytes matter only after a lead of three or four
            pieces.push_back({a, b, c, d});
        }
      }
    }
  }
  for (const Variant& variant : variants) {
    std::size_t failures = 0;
    for (const Bytes& piece : pieces) {
      for (std::size_t offset : kEdgeOffsets) {
        if (piece.size() == 2 && offset % 16 != 15 && offset % 16 != 14)
          continue;  // two bytes can straddle an edge only from here
        // In the middle of a long text, and at its very end.
        for (std::size_t after : {std::size_t{70}, std::size_t{0}}) {
          if (!Agrees(variant, Embedded(piece, offset, after))) {
            ASSERT_LT(++failures, 10u) << "stopping after ten differences";
          }
        }
      }
    }
  }
}

TEST(SimdUtf8, BreaksAndNulAroundEveryEdge) {
  const std::span<const Variant> variants = FastVariants();
  const Bytes pieces[] = {{0x0D},
                          {0x0A},
                          {0x0D, 0x0A},
                          {0x0A, 0x0D},
                          {0x0D, 0x0D},
                          {0x00},
                          {0x0D, 0x00},
                          {0x00, 0x0A},
                          {0xE3, 0x81, 0x82, 0x0D},
                          {0x0A, 0xF0, 0x9F, 0x98, 0x80}};
  for (const Variant& variant : variants) {
    for (const Bytes& piece : pieces) {
      for (std::size_t offset = 0; offset < 200; ++offset) {
        for (std::size_t after :
             {std::size_t{0}, std::size_t{1}, std::size_t{63}, std::size_t{64}, std::size_t{65}}) {
          ASSERT_TRUE(Agrees(variant, Embedded(piece, offset, after)));
        }
      }
    }
  }
}

// Random well-formed texts of every character length with breaks of every
// kind, a NUL now and then, and sometimes one damaged byte.
Bytes RandomText(std::mt19937& random, std::size_t characters) {
  Bytes bytes;
  auto put = [&](std::uint32_t cp) {
    if (cp < 0x80) {
      bytes.push_back(static_cast<unsigned char>(cp));
    } else if (cp < 0x800) {
      bytes.push_back(static_cast<unsigned char>(0xC0 | cp >> 6));
      bytes.push_back(static_cast<unsigned char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      bytes.push_back(static_cast<unsigned char>(0xE0 | cp >> 12));
      bytes.push_back(static_cast<unsigned char>(0x80 | (cp >> 6 & 0x3F)));
      bytes.push_back(static_cast<unsigned char>(0x80 | (cp & 0x3F)));
    } else {
      bytes.push_back(static_cast<unsigned char>(0xF0 | cp >> 18));
      bytes.push_back(static_cast<unsigned char>(0x80 | (cp >> 12 & 0x3F)));
      bytes.push_back(static_cast<unsigned char>(0x80 | (cp >> 6 & 0x3F)));
      bytes.push_back(static_cast<unsigned char>(0x80 | (cp & 0x3F)));
    }
  };
  // Long runs of one kind now and then, so that every path is taken.
  int kind = 0;
  for (std::size_t n = 0; n < characters; ++n) {
    if (random() % 32 == 0)
      kind = static_cast<int>(random() % 6);
    const std::uint32_t r = random();
    switch (random() % 40 == 0 ? 5 : kind) {
      case 0:
        put(0x20 + r % 0x5F);
        break;
      case 1:
        put(0x80 + r % 0x780);
        break;
      case 2: {
        std::uint32_t cp = 0x800 + r % 0xF800;
        if (cp >= 0xD800 && cp <= 0xDFFF)
          cp -= 0x800;
        put(cp);
        break;
      }
      case 3:
        put(0x10000 + r % 0x100000);
        break;
      case 4:
        put(r % 2 ? 0x3042 + r % 80 : 0x41 + r % 26);
        break;
      default: {
        const std::uint32_t breaks[] = {0x0D, 0x0A, 0x0D, 0x0A, 0x00};
        put(breaks[r % (random() % 50 == 0 ? 5 : 4)]);
        break;
      }
    }
  }
  if (!bytes.empty() && random() % 4 == 0)
    bytes[random() % bytes.size()] = static_cast<unsigned char>(random());
  return bytes;
}

// Runs of three-byte characters (as Japanese text is), eight or more of
// which go at once: every run length around eight and sixteen from every
// offset in a block, ended by each kind of character or break.
TEST(SimdUtf8, ThreeByteRunsAtEveryOffset) {
  const std::span<const Variant> variants = FastVariants();
  const Bytes ends[] = {
      {},     {'a'},       {0x0D}, {0x0A}, {0x0D, 0x0A}, {0xC3, 0xA9}, {0xF0, 0x9F, 0x98, 0x80},
      {0x00}, {0xE3, 0x81}};  // the last one cut short: ill-formed
  for (std::size_t offset = 0; offset < 70; ++offset) {
    for (std::size_t run : {1, 7, 8, 9, 15, 16, 17, 24}) {
      for (const Bytes& end : ends) {
        Bytes bytes(offset, 'a');
        for (std::size_t i = 0; i < run; ++i) {
          const unsigned char second = static_cast<unsigned char>(0x80 + (i * 5) % 64);
          bytes.insert(bytes.end(), {0xE6, second, static_cast<unsigned char>(0xBF - i % 64)});
        }
        bytes.insert(bytes.end(), end.begin(), end.end());
        bytes.insert(bytes.end(), 70, 'b');
        for (const Variant& variant : variants)
          ASSERT_TRUE(Agrees(variant, bytes)) << "offset " << offset << ", run " << run;
      }
    }
  }
}

TEST(SimdUtf8, RandomTextsAtEveryAlignment) {
  const std::span<const Variant> variants = FastVariants();
  std::mt19937 random(2024);
  for (int round = 0; round < 3000; ++round) {
    const Bytes text = RandomText(random, random() % 1500);
    for (const Variant& variant : variants) {
      // The same text starting at each of 64 alignments.
      const std::size_t shift = static_cast<std::size_t>(round % 64);
      Bytes shifted(shift, 'x');
      shifted.insert(shifted.end(), text.begin(), text.end());
      ASSERT_TRUE(Agrees(variant, text));
      ASSERT_TRUE(Agrees(variant, shifted));
    }
  }
}

TEST(SimdUtf8, LongTextsCrossManyRuns) {
  const std::span<const Variant> variants = FastVariants();
  std::mt19937 random(99);
  for (int round = 0; round < 20; ++round) {
    const Bytes text = RandomText(random, 20000 + random() % 20000);
    for (const Variant& variant : variants)
      ASSERT_TRUE(Agrees(variant, text));
  }
}

}  // namespace
}  // namespace dide::simd

/*
 * Checks the conversions between UTF-16 text and 32-bit integers, TextToInt and IntToText. Tables
 * of literal cases fix each direction by itself: which texts count as a number, with everything
 * else giving 0, and the plain decimal form. A round trip over the edges of the range, the values
 * around zero and a random sample then ties the two together.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <string>

#include "util/MyFunc.h"

namespace dide {
namespace {

struct TextToIntCase {
  std::u16string text;
  std::int32_t expected;
};

// Names the case by its text's code units, so that test names stay short.
void PrintTo(const TextToIntCase& c, std::ostream* os) {
  for (const char16_t unit : c.text) {
    // Space and anything outside visible ASCII are shown by number, so " 5" prints as <U+20>5. The
    // switch back to decimal matters because the expected value goes to the same stream
    // afterwards.
    if (unit >= 0x21 && unit < 0x7F) {
      *os << static_cast<char>(unit);
    } else {
      *os << "<U+" << std::hex << static_cast<unsigned>(unit) << std::dec << ">";
    }
  }
  *os << " -> " << c.expected;
}

class TextToIntTest : public testing::TestWithParam<TextToIntCase> {};

// Zero is also the answer for malformed text, so a result of 0 does not tell "0" from "12abc".
TEST_P(TextToIntTest, GivesTheDenotedValueOrZero) {
  EXPECT_EQ(TextToInt(GetParam().text), GetParam().expected);
}

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// Leading spaces, one sign and leading zeros are accepted; trailing characters are not.
// Hexadecimal is taken as a 32-bit pattern: $FFFFFFFF is -1, its negation is 1, and $100000000
// needs a 33rd bit and gives 0. Decimal must fit the signed range, so 4294967295 gives 0 although
// it would fit in 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Syntax, TextToIntTest,
    testing::Values(
        TextToIntCase{u"", 0}, TextToIntCase{u"50", 50}, TextToIntCase{u"   50", 50},
        TextToIntCase{u"50 ", 0}, TextToIntCase{u"\t50", 0}, TextToIntCase{u"\u00A050", 0},
        TextToIntCase{u"+50", 50}, TextToIntCase{u"-50", -50}, TextToIntCase{u" +5", 5},
        TextToIntCase{u"- 50", 0}, TextToIntCase{u"-", 0}, TextToIntCase{u"+", 0},
        TextToIntCase{u"   ", 0}, TextToIntCase{u"--5", 0}, TextToIntCase{u"+-5", 0},
        TextToIntCase{u"007", 7}, TextToIntCase{u"0", 0}, TextToIntCase{u"-0", 0},
        TextToIntCase{u"-00", 0}, TextToIntCase{u"$1F", 31}, TextToIntCase{u"x1F", 31},
        TextToIntCase{u"X1f", 31}, TextToIntCase{u"0x1F", 31}, TextToIntCase{u"0X1f", 31},
        TextToIntCase{u"-$1F", -31}, TextToIntCase{u"-0x1f", -31}, TextToIntCase{u"+x10", 16},
        TextToIntCase{u"$7FFFFFFF", kMax}, TextToIntCase{u"$80000000", kMin},
        TextToIntCase{u"$FFFFFFFF", -1}, TextToIntCase{u"$0FFFFFFFF", -1},
        TextToIntCase{u"$00000000FFFFFFFF", -1}, TextToIntCase{u"$0FFFFFFF0", -16},
        TextToIntCase{u"-$FFFFFFFF", 1}, TextToIntCase{u"-$80000001", kMax},
        TextToIntCase{u"$100000000", 0}, TextToIntCase{u"$", 0}, TextToIntCase{u"x", 0},
        TextToIntCase{u"0x", 0}, TextToIntCase{u"00x10", 0}, TextToIntCase{u"$-1", 0},
        TextToIntCase{u"0x-1", 0}, TextToIntCase{u"0x 1", 0}, TextToIntCase{u"2147483647", kMax},
        TextToIntCase{u"00000000002147483647", kMax}, TextToIntCase{u"2147483648", 0},
        TextToIntCase{u"4294967295", 0}, TextToIntCase{u"-2147483648", kMin},
        TextToIntCase{u"-2147483649", 0}, TextToIntCase{u"1.5", 0}, TextToIntCase{u"1e3", 0},
        TextToIntCase{u"12abc", 0}, TextToIntCase{u"\uFF11\uFF12", 0},
        // Beyond the table: what the placement file meets.
        TextToIntCase{u"-$80000000", kMin}, TextToIntCase{u"$64", 100}, TextToIntCase{u"12px", 0},
        TextToIntCase{u"   100", 100}, TextToIntCase{u"99999999999999999999", 0},
        TextToIntCase{u"5\r", 0}, TextToIntCase{std::u16string(u"5\0", 2), 0}));

struct IntToTextCase {
  std::int32_t value;
  std::u16string expected;
};

void PrintTo(const IntToTextCase& c, std::ostream* os) {
  *os << c.value;
}

class IntToTextTest : public testing::TestWithParam<IntToTextCase> {};

TEST_P(IntToTextTest, GivesPlainDecimal) {
  EXPECT_EQ(IntToText(GetParam().value), GetParam().expected);
}

// kMin is the edge case: its magnitude, 2147483648, does not fit in a signed 32-bit integer, so
// negating it first would overflow.
INSTANTIATE_TEST_SUITE_P(Values, IntToTextTest,
                         testing::Values(IntToTextCase{0, u"0"}, IntToTextCase{50, u"50"},
                                         IntToTextCase{-8, u"-8"},
                                         IntToTextCase{kMax, u"2147483647"},
                                         IntToTextCase{kMin, u"-2147483648"},
                                         IntToTextCase{1936, u"1936"}));

TEST(MyFuncRoundTrip, EveryValueComesBack) {
  // 100,000 values from each end of the range, then every value from -100,000 to 100,000, where
  // the sign and the number of digits change.
  for (std::int64_t v = kMin; v < kMin + 100000; ++v) {
    ASSERT_EQ(TextToInt(IntToText(static_cast<std::int32_t>(v))), v);
  }
  for (std::int64_t v = kMax; v > kMax - 100000; --v) {
    ASSERT_EQ(TextToInt(IntToText(static_cast<std::int32_t>(v))), v);
  }
  for (std::int32_t v = -100000; v <= 100000; ++v)
    ASSERT_EQ(TextToInt(IntToText(v)), v);

  // A fixed seed makes the engine yield the same sequence on each run, so a failure can be
  // repeated. The distribution includes both kMin and kMax.
  std::mt19937 random(20261222);
  std::uniform_int_distribution<std::int32_t> any(kMin, kMax);
  for (int i = 0; i < 3'000'000; ++i) {
    const std::int32_t v = any(random);
    ASSERT_EQ(TextToInt(IntToText(v)), v) << v;
  }
}

}  // namespace
}  // namespace dide

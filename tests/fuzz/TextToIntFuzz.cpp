// TextToInt against the plain reading of the integer syntax, and the round
// trip TextToInt(IntToText(v)) == v.
//
// Input: the first byte chooses how the rest becomes text. Even: each byte
// picks a character from the syntax's own alphabet and its near misses (so
// that most inputs are almost numbers); odd: the bytes are UTF-16 code units,
// low byte first. The first four bytes are also read as an integer for the
// round trip.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "tests/fuzz/Check.h"
#include "tests/fuzz/Reference.h"
#include "util/MyFunc.h"

namespace {

constexpr char16_t kAlphabet[] = {
    u' ',      u'+',      u'-',      u'$', u'x', u'X', u'0',  u'0', u'0', u'1', u'2',
    u'3',      u'4',      u'5',      u'6', u'7', u'8', u'9',  u'a', u'b', u'c', u'd',
    u'e',      u'f',      u'A',      u'B', u'C', u'D', u'E',  u'F', u'F', u'F', u'\t',
    u'\u00A0', u'\u3000', u'\uFF11', u'.', u'g', u'G', u'\0', u'8', u'7',
};

std::u16string TextFrom(const std::uint8_t* data, std::size_t size) {
  std::u16string text;
  if (size == 0)
    return text;
  if (data[0] % 2 == 0) {
    for (std::size_t i = 1; i < size; ++i)
      text.push_back(kAlphabet[data[i] % std::size(kAlphabet)]);
  } else {
    for (std::size_t i = 1; i + 1 < size; i += 2)
      text.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
  }
  return text;
}

void CheckRoundTrip(std::int32_t value) {
  const std::u16string text = dide::IntToText(value);
  FUZZ_CHECK(text == dide::reference::IntToText(value));
  FUZZ_CHECK(dide::TextToInt(text) == value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::u16string text = TextFrom(data, size);
  FUZZ_CHECK(dide::TextToInt(text) == dide::reference::TextToInt(text));

  if (size >= 4) {
    std::uint32_t bits;
    std::memcpy(&bits, data, sizeof bits);
    const auto value = static_cast<std::int32_t>(bits);
    for (const std::uint32_t v : {bits, ~bits, 0u - bits, bits ^ 0x80000000u, bits >> 16})
      CheckRoundTrip(static_cast<std::int32_t>(v));
    CheckRoundTrip(value);
  }
  return 0;
}

// Code page 932 held against Windows: every row of the tables measured from
// Windows' own conversion (data/cp932/), the longer sequences measured with
// tools/cp932-probe, and the fast conversion against the plain reference.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "sys/cp932/Cp932.h"
#include "sys/cp932/Cp932Reference.h"

namespace dide::cp932 {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Units = std::u16string;
using namespace std::string_literals;

// Filled around the output so that a write past its end shows.
constexpr std::uint8_t kGuardByte = 0xA5;
constexpr char16_t kGuardUnit = 0xA5A5;
constexpr std::size_t kGuard = 16;

struct Decoded {
  std::size_t length;
  Units units;
  bool exact;
  bool guardIntact;
};

struct Encoded {
  std::size_t length;
  Bytes bytes;
  bool exact;
  bool guardIntact;
};

template <auto lengthOf, auto decode>
Decoded DecodeWith(const Bytes& bytes) {
  const std::span<const std::byte> in(reinterpret_cast<const std::byte*>(bytes.data()),
                                      bytes.size());
  const std::size_t length = lengthOf(in);
  Units buffer(length + kGuard, kGuardUnit);
  const bool exact = decode(in, buffer.data());
  const bool intact = buffer.substr(length) == Units(kGuard, kGuardUnit);
  buffer.resize(length);
  return {length, buffer, exact, intact};
}

template <auto lengthOf, auto encode>
Encoded EncodeWith(const Units& text) {
  const std::size_t length = lengthOf(text);
  Bytes buffer(length + kGuard, kGuardByte);
  const bool exact = encode(text, reinterpret_cast<std::byte*>(buffer.data()));
  const bool intact = Bytes(buffer.begin() + static_cast<std::ptrdiff_t>(length), buffer.end()) ==
                      Bytes(kGuard, kGuardByte);
  buffer.resize(length);
  return {length, buffer, exact, intact};
}

Decoded FastDecode(const Bytes& b) {
  return DecodeWith<DecodedLength, Decode>(b);
}
Decoded ReferenceDecode(const Bytes& b) {
  return DecodeWith<reference::DecodedLength, reference::Decode>(b);
}
std::size_t FastControlLength(std::span<const std::byte> bytes) {
  return ScanForControl(bytes).units;
}
std::size_t ReferenceControlLength(std::span<const std::byte> bytes) {
  return reference::ControlLength(bytes);
}
Decoded FastControl(const Bytes& b) {
  return DecodeWith<FastControlLength, DecodeForControl>(b);
}
Decoded ReferenceControl(const Bytes& b) {
  return DecodeWith<ReferenceControlLength, reference::DecodeForControl>(b);
}

Encoded FastEncode(const Units& t) {
  return EncodeWith<EncodedLength, Encode>(t);
}
Encoded ReferenceEncode(const Units& t) {
  return EncodeWith<reference::EncodedLength, reference::Encode>(t);
}

// "81 45" and "30FB 0000": how the measured tables write bytes and code units.
template <typename Values>
std::string Hex(const Values& values) {
  std::string out;
  for (const auto v : values) {
    char text[8];
    std::snprintf(text, sizeof text, sizeof v == 1 ? "%02X" : "%04X", static_cast<unsigned>(v));
    out += (out.empty() ? "" : " ") + std::string(text);
  }
  return out;
}

std::vector<unsigned> ParseHexList(const std::string& text) {
  std::vector<unsigned> values;
  std::istringstream in(text);
  std::string item;
  while (in >> item)
    values.push_back(static_cast<unsigned>(std::stoul(item, nullptr, 16)));
  return values;
}

// The rows of a measured table; `error` says why there are none.
std::vector<std::vector<std::string>> ReadTsv(const std::string& name, const std::string& header,
                                              std::string& error) {
  const std::string path = std::string(DIDE_DATA_DIR) + "/cp932/" + name;
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line) || line != header) {
    error +=
        "cannot read the measured table " + path + " (or its header is not \"" + header + "\")\n";
    return {};
  }
  std::vector<std::vector<std::string>> rows;
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::istringstream fieldsIn(line);
    std::string field;
    while (std::getline(fieldsIn, field, '\t'))
      fields.push_back(field);
    rows.push_back(fields);
  }
  return rows;
}

struct DecodeRow {
  Bytes bytes;
  Units units;
  bool defined;
};

struct EncodeRow {
  char16_t unit;
  Bytes bytes;
  bool usedDefault;
};

// The measured tables, read once: the bytes -> code units of every single byte
// and lead byte pair, and the bytes of every BMP code point but the surrogates.
struct Measured {
  std::vector<DecodeRow> decode;
  std::map<std::string, Units> decodeOf;  // by Hex(bytes)
  std::vector<EncodeRow> encode;
  std::string error;  // empty when both tables were read
};

const Measured& Tables() {
  static const Measured measured = [] {
    Measured m;
    for (const auto& f : ReadTsv("cp932-decode.tsv", "bytes\tutf16\tundefined", m.error)) {
      DecodeRow row;
      for (std::size_t i = 0; i + 1 < f.at(0).size(); i += 2) {
        row.bytes.push_back(static_cast<std::uint8_t>(std::stoul(f[0].substr(i, 2), nullptr, 16)));
      }
      for (unsigned u : ParseHexList(f.at(1)))
        row.units.push_back(static_cast<char16_t>(u));
      row.defined = f.size() < 3 || f[2] != "*";
      m.decodeOf[Hex(row.bytes)] = row.units;
      m.decode.push_back(row);
    }
    for (const auto& f : ReadTsv("cp932-encode.tsv", "codepoint\tbytes", m.error)) {
      EncodeRow row;
      row.unit = static_cast<char16_t>(std::stoul(f.at(0), nullptr, 16));
      std::string bytes = f.at(1);
      row.usedDefault = bytes.size() >= 2 && bytes.substr(bytes.size() - 2) == " *";
      if (row.usedDefault)
        bytes.resize(bytes.size() - 2);
      for (unsigned b : ParseHexList(bytes))
        row.bytes.push_back(static_cast<std::uint8_t>(b));
      m.encode.push_back(row);
    }
    return m;
  }();
  return measured;
}

bool IsLead(unsigned b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

TEST(Cp932Tables, HoldEverySequenceAndCodePoint) {
  const Measured& m = Tables();
  ASSERT_EQ(m.error, "");
  std::map<std::string, int> seen;
  for (const DecodeRow& row : m.decode)
    ++seen[Hex(row.bytes)];
  for (unsigned first = 0; first < 256; ++first) {
    EXPECT_EQ(seen[Hex(Bytes{static_cast<std::uint8_t>(first)})], 1) << first;
    for (unsigned second = 0; IsLead(first) && second < 256; ++second) {
      const Bytes pair{static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(second)};
      EXPECT_EQ(seen[Hex(pair)], 1) << Hex(pair);
    }
  }
  EXPECT_EQ(seen.size(), m.decode.size());
  std::vector<bool> have(0x10000, false);
  for (const EncodeRow& row : m.encode)
    have[row.unit] = true;
  for (unsigned u = 0; u < 0x10000; ++u) {
    EXPECT_EQ(have[u], u < 0xD800 || u > 0xDFFF) << std::hex << u;
  }
}

TEST(Cp932Decode, EveryMeasuredSequenceAsWindows) {
  const Measured& m = Tables();
  ASSERT_EQ(m.error, "");
  int failures = 0;
  for (const DecodeRow& row : m.decode) {
    for (const Decoded& got : {FastDecode(row.bytes), ReferenceDecode(row.bytes)}) {
      const bool ok = got.length == row.units.size() && got.units == row.units &&
                      got.exact == row.defined && got.guardIntact;
      if (!ok && ++failures <= 20) {
        ADD_FAILURE() << Hex(row.bytes) << ": got " << Hex(got.units) << (got.exact ? "" : " *")
                      << ", Windows gives " << Hex(row.units) << (row.defined ? "" : " *");
      }
    }
  }
  EXPECT_EQ(failures, 0);
}

TEST(Cp932Encode, EveryMeasuredCodePointAsWindows) {
  const Measured& m = Tables();
  ASSERT_EQ(m.error, "");
  int failures = 0;
  for (const EncodeRow& row : m.encode) {
    // Exact: Windows used no default character and the bytes read back as the
    // same code point (otherwise they are a best-fit substitute).
    const auto back = m.decodeOf.find(Hex(row.bytes));
    const bool exact =
        !row.usedDefault && back != m.decodeOf.end() && back->second == Units(1, row.unit);
    const Units text(1, row.unit);
    for (const Encoded& got : {FastEncode(text), ReferenceEncode(text)}) {
      const bool ok = got.length == row.bytes.size() && got.bytes == row.bytes &&
                      got.exact == exact && got.guardIntact;
      if (!ok && ++failures <= 20) {
        ADD_FAILURE() << "U+" << Hex(text) << ": got " << Hex(got.bytes)
                      << (got.exact ? "" : " (inexact)") << ", Windows gives " << Hex(row.bytes)
                      << (exact ? "" : " (inexact)");
      }
    }
  }
  EXPECT_EQ(failures, 0);
}

TEST(Cp932Encode, BestFitAndDefaultAreInexact) {
  struct Case {
    char16_t unit;
    Bytes bytes;
    bool exact;
  };
  const Case cases[] = {
      {u'A', {0x41}, true},
      {u'あ', {0x82, 0xA0}, true},
      {u'\u00A9', {0x63}, false},
      {u'\u00AB', {0x81, 0xE1}, false},
      {u'\uFFFD', {0x3F}, false},
      {u'?', {0x3F}, true},
      {u'\u30FB', {0x81, 0x45}, true},
      {u'\uF8F0', {0xA0}, true},  // reads back as F8F0
  };
  for (const Case& c : cases) {
    const Encoded got = FastEncode(Units(1, c.unit));
    EXPECT_EQ(got.bytes, c.bytes) << Hex(Units(1, c.unit));
    EXPECT_EQ(got.exact, c.exact) << Hex(Units(1, c.unit));
  }
}

// Measured with tools/cp932-probe (WideCharToMultiByte, code page 932, under
// Wine 8): every surrogate code unit becomes one "?" with the default
// character used, a pair as well as a lone one.
TEST(Cp932Encode, SurrogatesAsWindows) {
  for (unsigned u = 0xD800; u <= 0xDFFF; ++u) {
    const Units text(1, static_cast<char16_t>(u));
    for (const Encoded& got : {FastEncode(text), ReferenceEncode(text)}) {
      EXPECT_EQ(got.bytes, Bytes{0x3F}) << std::hex << u;
      EXPECT_FALSE(got.exact) << std::hex << u;
    }
  }
  struct Case {
    Units text;
    Bytes bytes;
  };
  const Case cases[] = {
      {u"\xD83D\xDE00", {0x3F, 0x3F}},
      {u"A\xD800\x0042", {0x41, 0x3F, 0x42}},
      {u"A\xDC00\x0042", {0x41, 0x3F, 0x42}},
      {u"\xDC00\xD800", {0x3F, 0x3F}},
      {u"\xD800\xD800\xDC00", {0x3F, 0x3F, 0x3F}},
      {u"A\xD83D\xDE00\x0042", {0x41, 0x3F, 0x3F, 0x42}},
      {u"\x3042\xD83D\xDE00\x3044", {0x82, 0xA0, 0x3F, 0x3F, 0x82, 0xA2}},
  };
  for (const Case& c : cases) {
    for (const Encoded& got : {FastEncode(c.text), ReferenceEncode(c.text)}) {
      EXPECT_EQ(Hex(got.bytes), Hex(c.bytes)) << Hex(c.text);
      EXPECT_FALSE(got.exact) << Hex(c.text);
      EXPECT_TRUE(got.guardIntact) << Hex(c.text);
    }
  }
}

// Byte sequences longer than the measured pairs, measured with
// tools/cp932-probe (MultiByteToWideChar, code page 932, under Wine 8).
TEST(Cp932Decode, SequencesAsWindows) {
  struct Case {
    Bytes bytes;
    Units units;
    bool defined;
  };
  const Case cases[] = {
      {{}, u"", true},
      {{0x81}, u"\x30FB", false},         // a lone lead byte
      {{0x41, 0x81}, u"A\x30FB", false},  // a lead byte at the end
      {{0x82, 0xA0, 0x81}, u"\x3042\x30FB", false},
      {{0x81, 0x00, 0x41}, u"\x30FB\x0000\x0041"s, false},  // lead + 00
      {{0x41, 0x81, 0x00, 0x82, 0xA0}, u"A\x30FB\x0000\x3042"s, false},
      {{0x81, 0x0A, 0x41}, u"\x30FB\x0041", false},  // the 0A is swallowed
      {{0x81, 0x81, 0x41}, u"\xFF1D\x0041", true},   // 81 is also a trail byte
      {{0x81, 0x7F, 0x81, 0x40}, u"\x30FB\x3000", false},
      {{0xFD, 0x41, 0xA0, 0x80}, u"\xF8F1\x0041\xF8F0\x0080", false},
      {{0x93, 0xFA, 0x96, 0x7B, 0x8C, 0xEA, 0x0D, 0x0A}, u"日本語\r\n", true},
  };
  for (const Case& c : cases) {
    for (const Decoded& got : {FastDecode(c.bytes), ReferenceDecode(c.bytes)}) {
      EXPECT_EQ(Hex(got.units), Hex(c.units)) << Hex(c.bytes);
      EXPECT_EQ(got.exact, c.defined) << Hex(c.bytes);
      EXPECT_TRUE(got.guardIntact) << Hex(c.bytes);
    }
  }
}

// ASCII runs of every length from every start, ending in each kind of
// character, so that every edge of the eight-byte (four-unit) blocks is met.
TEST(Cp932FastPath, AsciiRunsAroundBlockEdges) {
  struct Tail {
    Bytes bytes;
    Units units;
    bool defined;
  };
  const Tail tails[] = {
      {{}, u"", true},
      {{0x82, 0xA0}, u"\x3042", true},
      {{0x81}, u"\x30FB", false},
      {{0x81, 0x00}, u"\x30FB\x0000"s, false},
      {{0xB1}, u"\xFF71", true},
      {{0x82, 0xA0, 0x7A}, u"\x3042z", true},
  };
  for (std::size_t before = 0; before <= 9; ++before) {
    for (std::size_t run = 0; run <= 40; ++run) {
      for (const Tail& tail : tails) {
        Bytes bytes;
        Units units;
        bool defined = true;
        for (std::size_t i = 0; i < before; ++i) {  // not ASCII: ｱ
          bytes.push_back(0xB1);
          units.push_back(0xFF71);
        }
        for (std::size_t i = 0; i < run; ++i) {
          bytes.push_back(static_cast<std::uint8_t>(0x20 + (i * 7) % 0x60));
          units.push_back(bytes.back());
        }
        bytes.insert(bytes.end(), tail.bytes.begin(), tail.bytes.end());
        units += tail.units;
        defined = tail.defined;

        const Decoded got = FastDecode(bytes);
        ASSERT_EQ(Hex(got.units), Hex(units)) << Hex(bytes);
        ASSERT_EQ(got.exact, defined) << Hex(bytes);
        ASSERT_TRUE(got.guardIntact) << Hex(bytes);

        // Back again; a lone lead byte read as U+30FB encodes as 81 45.
        const Encoded again = FastEncode(units);
        const Encoded expected = ReferenceEncode(units);
        ASSERT_EQ(Hex(again.bytes), Hex(expected.bytes)) << Hex(units);
        ASSERT_EQ(again.exact, expected.exact) << Hex(units);
        ASSERT_TRUE(again.guardIntact) << Hex(units);
        if (defined) {
          ASSERT_EQ(Hex(again.bytes), Hex(bytes)) << Hex(units);
          ASSERT_TRUE(again.exact) << Hex(units);
        }
      }
    }
  }
}

// Both decodes: the whole text, and a load's (cut at 00, lone breaks as
// CR LF).
void ExpectFastDecodeAsReference(const Bytes& bytes) {
  const std::span<const std::byte> in(reinterpret_cast<const std::byte*>(bytes.data()),
                                      bytes.size());
  for (const bool control : {false, true}) {
    SCOPED_TRACE(control ? "for a load" : "whole");
    const Decoded fast = control ? FastControl(bytes) : FastDecode(bytes);
    const Decoded plain = control ? ReferenceControl(bytes) : ReferenceDecode(bytes);
    ASSERT_EQ(fast.length, plain.length) << Hex(bytes);
    ASSERT_TRUE(fast.units == plain.units)
        << Hex(bytes) << ": " << Hex(fast.units) << ", the reference gives " << Hex(plain.units);
    ASSERT_EQ(fast.exact, plain.exact) << Hex(bytes);
    ASSERT_TRUE(fast.guardIntact) << Hex(bytes);
  }
  bool cut = false;
  reference::ControlLength(in, &cut);
  ASSERT_EQ(ScanForControl(in).cut, cut) << Hex(bytes);
}

// A load's decode: breaks, 00 and pairs placed on each side of the edges of
// the 16-byte runs and the 64-byte blocks, between ASCII and between pairs.
TEST(Cp932FastPath, LoadDecodeAtEveryBlockEdge) {
  const Bytes pieces[] = {
      {0x0D},
      {0x0A},
      {0x0D, 0x0A},
      {0x0A, 0x0D},
      {0x0D, 0x0D},
      {0x00},
      {0x81, 0x0D},
      {0x81, 0x0A},
      {0x81, 0x00},
      {0x82, 0xA0, 0x0A},
      {0x0D, 0x82, 0xA0},
      {0x81},
      {0x85, 0x40},
      {0xFD},
      {0x81, 0x0D, 0x0A},
  };
  const Bytes fills[] = {{'x'}, {0x82, 0xA0}, {0xB1}};
  for (const Bytes& piece : pieces) {
    for (const Bytes& fill : fills) {
      for (std::size_t at : {12, 13, 14, 15, 16, 17, 30, 31, 32, 33, 62, 63, 64, 65, 127, 128}) {
        Bytes bytes;
        while (bytes.size() < at)
          bytes.insert(bytes.end(), fill.begin(), fill.end());
        bytes.resize(at);  // may end in the middle of a pair: then the piece follows a lead
        bytes.insert(bytes.end(), piece.begin(), piece.end());
        ExpectFastDecodeAsReference(bytes);  // the piece at the end
        for (std::size_t i = 0; i < 90; ++i)
          bytes.insert(bytes.end(), fill.begin(), fill.end());
        ExpectFastDecodeAsReference(bytes);
      }
    }
  }
}

// The fast decoder finds lead bytes 64 at a time by arithmetic: every byte
// value, followed by bytes that do and do not pair with it, at each place
// around the edge between two 64-byte blocks and at the end of the input.
TEST(Cp932FastPath, EveryByteAtEveryBlockEdge) {
  for (unsigned first = 0; first < 256; ++first) {
    for (const std::uint8_t second : {0x00, 0x0A, 0x40, 0x81, 0xA0, 0xE0, 0xFC, 0xFD}) {
      for (std::size_t at = 56; at <= 72; ++at) {
        Bytes bytes(at, 'x');
        bytes.push_back(static_cast<std::uint8_t>(first));
        bytes.push_back(second);
        ExpectFastDecodeAsReference(bytes);
        bytes.resize(bytes.size() - 1);  // the byte last
        ExpectFastDecodeAsReference(bytes);
        bytes.push_back(second);
        bytes.insert(bytes.end(), 70, 'y');
        ExpectFastDecodeAsReference(bytes);
      }
    }
  }
}

// Runs of bytes that are each a lead byte and a valid second byte: whether
// each begins a pair depends on the run's length, across any number of blocks.
TEST(Cp932FastPath, LeadRunsAcrossBlocks) {
  for (std::size_t before = 0; before < 3; ++before) {
    for (std::size_t run = 1; run <= 200; ++run) {
      for (const std::uint8_t after : {0x00, 0x41, 0x82}) {
        Bytes bytes(before, 'a');
        for (std::size_t i = 0; i < run; ++i) {
          bytes.push_back(i % 3 == 0 ? 0x81 : i % 3 == 1 ? 0xE0 : 0x9F);
        }
        bytes.push_back(after);
        bytes.insert(bytes.end(), 80, 'z');
        ExpectFastDecodeAsReference(bytes);
      }
    }
  }
}

// Random byte strings weighted towards what the fast path treats apart: ASCII,
// lead bytes and 00.
TEST(Cp932FastPath, DecodeMatchesReferenceOnRandomInput) {
  std::mt19937 random(932);
  std::uniform_int_distribution<int> kind(0, 9);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<std::size_t> size(0, 300);
  for (int round = 0; round < 20000; ++round) {
    const std::size_t n = round == 0 ? 1 << 16 : size(random);
    Bytes bytes;
    for (std::size_t i = 0; i < n; ++i) {
      const int k = kind(random);
      const int b = byte(random);
      bytes.push_back(static_cast<std::uint8_t>(k < 1   ? (b & 1 ? 0x0D : 0x0A)
                                                : k < 5 ? b & 0x7F
                                                : k < 7 ? 0x81 + b % 0x1F
                                                : k < 8 ? 0
                                                        : b));
    }
    ExpectFastDecodeAsReference(bytes);
  }
}

// The encoder narrows sixteen ASCII units at once and looks every other
// chunk up unit by unit: each kind of unit at each place around the chunk
// edges and as the very last unit, in ASCII and in Japanese.
TEST(Cp932FastPath, EncodeAtEveryChunkEdge) {
  const char16_t odd[] = {
      u'\x3042',  // two bytes
      u'\xFF71',  // one byte above ASCII
      u'\x00E9',  // best fit, inexact
      u'\x4E02',  // no mapping: "?"
      0xD83D,     // a lone surrogate
      u'\x0000',  // NUL
      u'\x007F',  // the last ASCII unit
      u'\x0080',  // one byte
  };
  const char16_t fills[] = {u'a', u'\x65E5'};
  for (const char16_t fill : fills) {
    for (const char16_t unit : odd) {
      for (std::size_t size = 1; size <= 50; ++size) {
        for (std::size_t at : {std::size_t{0}, size / 2, size - 1}) {
          Units text(size, fill);
          text[at] = unit;
          const Encoded fast = FastEncode(text);
          const Encoded plain = ReferenceEncode(text);
          ASSERT_EQ(Hex(fast.bytes), Hex(plain.bytes)) << Hex(text);
          ASSERT_EQ(fast.exact, plain.exact) << Hex(text);
          ASSERT_TRUE(fast.guardIntact) << Hex(text);
        }
      }
    }
  }
}

TEST(Cp932FastPath, EncodeMatchesReferenceOnRandomInput) {
  const Measured& m = Tables();
  ASSERT_EQ(m.error, "");
  std::vector<char16_t> twoByte;
  for (const EncodeRow& row : m.encode) {
    if (row.bytes.size() == 2)
      twoByte.push_back(row.unit);
  }
  ASSERT_FALSE(twoByte.empty());
  std::mt19937 random(65001);
  std::uniform_int_distribution<int> kind(0, 9);
  std::uniform_int_distribution<unsigned> unit(0, 0xFFFF);
  std::uniform_int_distribution<std::size_t> pick(0, twoByte.size() - 1);
  std::uniform_int_distribution<std::size_t> size(0, 200);
  for (int round = 0; round < 20000; ++round) {
    const std::size_t n = round == 0 ? 1 << 16 : size(random);
    Units text;
    for (std::size_t i = 0; i < n; ++i) {
      const int k = kind(random);
      const unsigned u = unit(random);
      text.push_back(static_cast<char16_t>(k < 5   ? u & 0x7F
                                           : k < 8 ? twoByte[pick(random)]
                                           : k < 9 ? 0xD800 + u % 0x800
                                                   : u));
    }
    const Encoded fast = FastEncode(text);
    const Encoded plain = ReferenceEncode(text);
    ASSERT_EQ(fast.length, plain.length) << Hex(text);
    ASSERT_TRUE(fast.bytes == plain.bytes)
        << Hex(text) << ": " << Hex(fast.bytes) << ", the reference gives " << Hex(plain.bytes);
    ASSERT_EQ(fast.exact, plain.exact) << Hex(text);
    ASSERT_TRUE(fast.guardIntact) << Hex(text);
  }
}

// A text of exactly encodable characters survives the round trip.
TEST(Cp932RoundTrip, ExactTextComesBack) {
  const Units text = u"Dide 日本語のテキスト ｶﾀｶﾅ ①Ⅹ∑ \r\n\t end";
  const Encoded bytes = FastEncode(text);
  ASSERT_TRUE(bytes.exact);
  const Decoded back = FastDecode(bytes.bytes);
  EXPECT_TRUE(back.exact);
  EXPECT_EQ(Hex(back.units), Hex(text));
}

}  // namespace
}  // namespace dide::cp932

// A control's text with U+2029 between its lines, made the program's text as
// a save takes it (TextChunks, in parts that end anywhere): against a plain
// loop; and the kernels it runs on against their scalar reference.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "text/TextChunks.h"
#include "text/simd/Cpu.h"
#include "text/simd/Paragraphs.h"

namespace dide {
namespace {

std::u16string Plain(const std::u16string& text) {
  std::u16string out;
  for (char16_t c : text) {
    if (c == u'\0')
      break;
    out += c == u'\u2029' ? std::u16string(u"\r\n") : std::u16string(1, c);
  }
  return out;
}

// The chunks a save makes of `text`, handed over in parts of `part` units,
// joined again.
std::u16string Chunked(std::u16string_view text, std::size_t part) {
  std::u16string joined;
  TextChunks chunks(64, [&](std::u16string_view chunk) {
    joined += chunk;
    return true;
  });
  for (std::size_t at = 0; at < text.size(); at += part) {
    if (!chunks.TakePart(text.substr(at, part), PartBreaks::kParagraphSeparator))
      return joined;
  }
  chunks.Finish();
  return joined;
}

TEST(ParagraphParts, Cases) {
  struct Case {
    std::u16string in;
    std::u16string out;
  };
  const Case cases[] = {
      {u"", u""},
      {u"a", u"a"},
      {u"a\u2029b", u"a\r\nb"},
      {u"\u2029\u2029", u"\r\n\r\n"},
      {u"a\r\nb\u2029", u"a\r\nb\r\n"},  // other breaks stay as they are
      {std::u16string(u"a\u2029\0b\u2029", 5), u"a\r\n"},
      {std::u16string(u"\0", 1), u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Chunked(c.in, 1), c.out);
    EXPECT_EQ(Chunked(c.in, 100), c.out);
  }
}

TEST(ParagraphParts, AgreeWithAPlainLoop) {
  std::mt19937 random(31);
  const char16_t alphabet[] = {u'a', u'\u3042', u'\u2029', u'\r', u'\n', u'\0'};
  for (int round = 0; round < 400; ++round) {
    std::u16string text(random() % 300, u'a');
    for (char16_t& c : text)
      c = alphabet[random() % (random() % 40 == 0 ? 6 : 5)];
    ASSERT_EQ(Chunked(text, 1 + random() % 80), Plain(text)) << "round " << round;
  }
}

// The fast forms of the two passes against the scalar reference: separators
// and NULs at every offset around the edges of the 64-unit blocks, with guard
// units past the exact size that must stay.
TEST(ParagraphKernels, FastFormsAgreeWithTheScalarAtEveryBlockEdge) {
  struct Variant {
    const char* name;
    simd::ParagraphScan (*scan)(const char16_t*, std::size_t);
    char16_t* (*copy)(const char16_t*, std::size_t, char16_t*);
  };
  std::vector<Variant> variants;
#if defined(__SSE2__)
  variants.push_back({"SSE2", simd::ScanParagraphsSse2, simd::CopyParagraphsSse2});
#endif
#if defined(DIDE_HAVE_AVX2_KERNELS)
  if (simd::HasAvx2())
    variants.push_back({"AVX2", simd::ScanParagraphsAvx2, simd::CopyParagraphsAvx2});
#endif
  const std::u16string pieces[] = {u"\u2029", u"\u2029\u2029", std::u16string(1, u'\0'),
                                   std::u16string(u"\u2029\0", 2), u"\u2028\u202A"};
  constexpr std::size_t kGuard = 16;
  for (const Variant& variant : variants) {
    for (const std::u16string& piece : pieces) {
      for (std::size_t offset = 0; offset < 140; ++offset) {
        for (std::size_t after : {0, 1, 63, 64, 65, 130}) {
          std::u16string text(offset, u'a');
          text += piece;
          text.append(after, u'\u3042');
          const simd::ParagraphScan want = simd::ScanParagraphsScalar(text.data(), text.size());
          const simd::ParagraphScan got = variant.scan(text.data(), text.size());
          ASSERT_EQ(got.separators, want.separators) << variant.name << " at " << offset;
          ASSERT_EQ(got.nul, want.nul) << variant.name << " at " << offset;
          std::u16string expected(text.size() * 2, u'\0');
          expected.resize(static_cast<std::size_t>(
              simd::CopyParagraphsScalar(text.data(), text.size(), expected.data()) -
              expected.data()));
          std::vector<char16_t> out(expected.size() + kGuard, u'\uA5A5');
          const char16_t* end = variant.copy(text.data(), text.size(), out.data());
          ASSERT_EQ(std::u16string(out.data(), static_cast<std::size_t>(end - out.data())),
                    expected)
              << variant.name << " at " << offset;
          for (std::size_t k = 0; k < kGuard; ++k)
            ASSERT_EQ(out[expected.size() + k], u'\uA5A5') << variant.name << " wrote past the end";
        }
      }
    }
  }
}

}  // namespace
}  // namespace dide

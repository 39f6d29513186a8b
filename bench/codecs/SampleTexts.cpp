/*
 * Builds the benchmark's input texts and the outputs expected from them. MakeSample seeds a Random
 * by the kind of text, draws lines from the word tables and adds them until the next would pass
 * the byte limit. It then encodes the text, normalises its line breaks and encodes the result
 * again. One generator feeds all the draws in sequence, so the order of the Below and Pick calls,
 * like that of the table entries, helps to fix the sample.
 */
#include "bench/codecs/SampleTexts.h"

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "tests/fuzz/Reference.h"

namespace dide::bench {
namespace {

// A small deterministic generator (xorshift64*), the same on every platform.
class Random {
 public:
  // The seed must not be zero: the shifts and xors turn a zero state into zero again, so Next
  // would return 0 for ever.
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545F4914F6CDD1Dull;
  }
  // Gives 0 to n - 1, so n must be at least 1.
  std::size_t Below(std::size_t n) { return static_cast<std::size_t>(Next() % n); }
  template <typename T, std::size_t n>
  const T& Pick(const std::array<T, n>& items) {
    return items[Below(n)];
  }

 private:
  std::uint64_t state_;
};

// The size must match the number of words: spare elements would be empty views, which Pick could
// return. EnglishLine also needs each word to start with a lower-case ASCII letter.
constexpr std::array<std::u16string_view, 64> kEnglishWords = {
    u"the",     u"of",       u"and",     u"to",      u"a",        u"in",      u"is",
    u"it",      u"that",     u"for",     u"was",     u"on",       u"with",    u"as",
    u"file",    u"text",     u"line",    u"window",  u"note",     u"today",   u"meeting",
    u"project", u"list",     u"call",    u"before",  u"after",    u"morning", u"evening",
    u"write",   u"read",     u"send",    u"check",   u"remember", u"buy",     u"milk",
    u"report",  u"draft",    u"review",  u"number",  u"address",  u"version", u"change",
    u"later",   u"tomorrow", u"monday",  u"friday",  u"price",    u"order",   u"delivery",
    u"client",  u"budget",   u"figures", u"quarter", u"summary",  u"ideas",   u"open",
    u"closed",  u"question", u"answer",  u"plan",    u"room",     u"ticket",  u"train",
    u"station",
};

constexpr std::array<std::u16string_view, 48> kJapaneseWords = {
    u"日本", u"東京", u"大阪", u"会議",     u"資料",   u"作成",   u"確認",         u"予定",
    u"今日", u"明日", u"天気", u"仕事",     u"時間",   u"電話",   u"連絡",         u"問題",
    u"解決", u"準備", u"完了", u"担当",     u"報告",   u"内容",   u"変更",         u"追加",
    u"保存", u"文字", u"画面", u"設定",     u"記録",   u"写真",   u"旅行",         u"料理",
    u"勉強", u"学校", u"先生", u"友達",     u"家族",   u"週末",   u"桜",           u"雨",
    u"駅",   u"電車", u"メモ", u"ファイル", u"データ", u"メール", u"プロジェクト", u"コーヒー",
};

constexpr std::array<std::u16string_view, 10> kParticles = {
    u"は", u"が", u"を", u"に", u"で", u"と", u"の", u"も", u"から", u"まで",
};

constexpr std::array<std::u16string_view, 12> kEndings = {
    u"します",     u"しました",   u"です",       u"でした",     u"してください", u"しません",
    u"しましょう", u"があります", u"を見ました", u"を書きます", u"を読みます",   u"になります",
};

constexpr std::array<std::u16string_view, 8> kAsciiInJapanese = {
    u"10", u"2024", u"OK", u"PDF", u"3", u"15:30", u"A4", u"No.7",
};

std::u16string EnglishLine(Random& random) {
  std::u16string line;
  // 50 to 77 units, a floor and not a limit: the last word is added whole.
  const std::size_t width = 50 + random.Below(28);
  bool sentenceStart = true;
  while (line.size() < width) {
    std::u16string word(random.Pick(kEnglishWords));
    if (sentenceStart) {
      word[0] = static_cast<char16_t>(word[0] - u'a' + u'A');
    }
    if (!line.empty()) {
      line += u' ';
    }
    line += word;
    sentenceStart = false;
    const std::size_t r = random.Below(12);
    if (r == 0) {
      line += u',';
    } else if (r == 1) {
      line += u'.';
      sentenceStart = true;
    } else if (r == 2 && line.size() > width - 8) {
      // Two neighbouring digits, from 01 to 78. The width is at least 50, so width - 8 in the
      // condition cannot wrap below zero.
      line += u" " + std::u16string(u"0123456789").substr(random.Below(8), 2);
    }
  }
  return line;
}

// Adds whole sentences until the drawn width of 20 to 39 units is reached, so a line can run well
// past it. A sentence is one to three clauses, then an ending and a closing mark.
std::u16string JapaneseLine(Random& random) {
  std::u16string line;
  const std::size_t width = 20 + random.Below(20);
  while (line.size() < width) {
    const std::size_t clauses = 1 + random.Below(3);
    for (std::size_t c = 0; c < clauses; ++c) {
      if (random.Below(8) == 0) {
        line += random.Pick(kAsciiInJapanese);
      } else if (random.Below(6) == 0) {
        // The second draw is made only when the first fails, so about 15% of the clauses (7/8 *
        // 1/6) start with a bracketed word.
        line += u"「";
        line += random.Pick(kJapaneseWords);
        line += u"」";
      } else {
        line += random.Pick(kJapaneseWords);
      }
      line += random.Pick(kParticles);
      line += random.Pick(kJapaneseWords);
      line += c + 1 < clauses ? u"、" : u"";
    }
    line += random.Pick(kEndings);
    line += random.Below(10) == 0 ? u"！" : u"。";
  }
  return line;
}

// The samples are made by the plain forms of the rules, not by the code that
// is timed, so that the expected outputs do not come from the contender.

// The encoded size of a text, counted the way the file will hold it.
std::size_t EncodedSize(const std::u16string& text, FileEncoding encoding) {
  return reference::Encode(EncodingOf(encoding), text).bytes.size();
}

std::vector<std::byte> EncodeExactly(const std::u16string& text, FileEncoding encoding) {
  const reference::Encoded encoded = reference::Encode(EncodingOf(encoding), text);
  if (!encoded.exact) {
    throw std::runtime_error("a sample text is not exactly encodable in " +
                             std::string(Name(encoding)));
  }
  const std::span<const std::byte> bytes = reference::AsSpan(encoded.bytes);
  return {bytes.begin(), bytes.end()};
}

}  // namespace

std::string_view Name(TextKind kind) {
  switch (kind) {
    case TextKind::kEnglish:
      return "english-crlf";
    case TextKind::kJapanese:
      return "japanese-crlf";
    case TextKind::kMixedBreaks:
      return "mixed-breaks";
    case TextKind::kMixedCrLf:
      return "mixed-crlf";
  }
  // Reached only by a value outside the enumeration; without a default label, compilers can warn
  // about a kind that has no case.
  return "?";
}

std::string_view Name(FileEncoding encoding) {
  switch (encoding) {
    case FileEncoding::kUtf8:
      return "utf-8";
    case FileEncoding::kUtf16Le:
      return "utf-16le";
  }
  return "?";
}

const TextEncoding& EncodingOf(FileEncoding encoding) {
  switch (encoding) {
    case FileEncoding::kUtf8:
      return TextEncoding::UTF8();
    case FileEncoding::kUtf16Le:
      break;
  }
  return TextEncoding::Unicode();
}

Sample MakeSample(TextKind kind, FileEncoding encoding, std::size_t file_bytes) {
  // The CR LF twin of the mixed sample draws the same lines.
  const TextKind lines = kind == TextKind::kMixedCrLf ? TextKind::kMixedBreaks : kind;
  // The seed ignores the encoding, so both encodings draw the same lines and differ only in how
  // many fit.
  Random random(0x5EED0000u + static_cast<std::uint64_t>(lines));
  // Repeats act as weights: of ten entries, five are LF, three CR LF and two CR.
  constexpr std::array<std::u16string_view, 10> kMixedEnds = {
      u"\n", u"\n", u"\n", u"\n", u"\n", u"\r\n", u"\r\n", u"\r\n", u"\r", u"\r"};
  Sample sample;
  std::size_t size = 0;
  for (;;) {
    std::u16string line;
    std::u16string_view end = u"\r\n";
    switch (kind) {
      case TextKind::kEnglish:
        // An empty line between paragraphs now and then.
        line = random.Below(10) == 0 ? u"" : EnglishLine(random);
        break;
      case TextKind::kJapanese:
        line = JapaneseLine(random);
        break;
      case TextKind::kMixedBreaks:
      case TextKind::kMixedCrLf:
        line = random.Below(2) == 0 ? EnglishLine(random) : JapaneseLine(random);
        // Drawn for kMixedCrLf too, though overwritten there: skipping the draw would shift all
        // later ones, and the two mixed kinds would no longer share their lines.
        end = random.Pick(kMixedEnds);
        if (kind == TextKind::kMixedCrLf)
          end = u"\r\n";
        break;
    }
    line += end;
    const std::size_t lineSize = EncodedSize(line, encoding);
    // The first line that does not fit ends the sample; no shorter one is tried. With a limit of
    // 100 and 70 bytes held, a line of 31 is dropped. A limit below the first line leaves the text
    // empty.
    if (size + lineSize > file_bytes) {
      break;
    }
    sample.text += line;
    size += lineSize;
  }
  sample.file = EncodeExactly(sample.text, encoding);
  sample.controlText = reference::NormaliseLineBreaks(sample.text);
  // Can be larger than file_bytes, since a lone LF or CR has become two characters.
  sample.saved = EncodeExactly(sample.controlText, encoding);
  return sample;
}

}  // namespace dide::bench

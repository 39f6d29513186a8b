// The line list under a random sequence of Clear, Add, Count, Lines[i],
// loads and saves, held against a model of the control's text that follows
// the rules directly: after every step the control holds what the model
// holds, the recorded encoding is the model's, a load replaces the text once
// (and not at all when the text is already there), and a save writes exactly
// the mark and the model's bytes.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/fuzz/Check.h"
#include "tests/fuzz/Reference.h"
#include "tests/fuzz/Scratch.h"
#include "tests/support/PlainForm.h"
#include "text/Lines.h"

namespace {

namespace ref = dide::reference;
using dide::TextEncoding;
using dide::test::Scratch;

// Characters for the lines that Add appends: breaks and halves of breaks,
// ASCII, Japanese, a surrogate pair and lone surrogates, characters legacy
// code pages lack. Never U+0000, which no control holds.
constexpr char16_t kLineAlphabet[] = {
    u'a',
    u'b',
    u'1',
    u' ',
    u'\r',
    u'\n',
    u'\r',
    u'\n',
    u'\u3042',
    u'\u6F22',
    u'\uFF5E',
    u'\u00A9',
    char16_t{0xD83D},
    char16_t{0xDE00},
    u'\t',
    u'\uFEFF',
};

std::u16string LineFrom(FuzzedDataProvider& input) {
  std::u16string line;
  const std::size_t length = input.ConsumeIntegralInRange<std::size_t>(0, 12);
  for (std::size_t i = 0; i < length; ++i)
    line.push_back(kLineAlphabet[input.ConsumeIntegral<std::uint8_t>() % std::size(kLineAlphabet)]);
  return line;
}

const TextEncoding& EncodingFrom(FuzzedDataProvider& input) {
  switch (input.ConsumeIntegralInRange(0, 3)) {
    case 0:
      return TextEncoding::UTF8();
    case 1:
      return TextEncoding::Unicode();
    case 2:
      return TextEncoding::BigEndianUnicode();
    default:
      return TextEncoding::ANSI();
  }
}

struct Model {
  std::u16string text;
  const TextEncoding* encoding = nullptr;
};

class Run {
 public:
  explicit Run(FuzzedDataProvider& input) : input_(input), lines_(control_) {}

  void Step() {
    switch (input_.ConsumeIntegralInRange(0, 9)) {
      case 0:
        lines_.Clear();
        model_.text.clear();
        break;
      case 1:
        Add(LineFrom(input_));
        break;
      case 2:
        // Around the 4096 cut of Lines[i]; a few such lines are enough, and
        // more would only slow every later step down.
        if (model_.text.size() < 3 * 4096)
          Add(std::u16string(input_.ConsumeIntegralInRange<std::size_t>(4094, 4098), u'x'));
        break;
      case 3:
        FUZZ_CHECK(lines_.Count() == ref::Count(model_.text));
        break;
      case 4: {
        const std::int32_t count = ref::Count(model_.text);
        const std::int32_t i = input_.ConsumeBool()
                                   ? input_.ConsumeIntegralInRange<std::int32_t>(-2, count + 2)
                                   : input_.ConsumeIntegral<std::int32_t>();
        FUZZ_CHECK(lines_[i] == ref::Line(model_.text, i));
        break;
      }
      case 5: {
        const std::string raw = input_.ConsumeRandomLengthString(600);
        const ref::Bytes file(raw.begin(), raw.end());
        Scratch::Get().Write("file", file);
        Load(file);
        break;
      }
      case 6:
        if (const auto file = Scratch::Get().Read("file"))
          Load(*file);  // often what a save just wrote
        break;
      case 7: {
        // A missing file changes nothing.
        const int before = control_.Loads();
        FUZZ_CHECK(!lines_.LoadFromFile(Scratch::Get().PathOf("missing")));
        FUZZ_CHECK(control_.Loads() == before);
        break;
      }
      case 8: {
        const TextEncoding& encoding = EncodingFrom(input_);
        FUZZ_CHECK(lines_.SaveToFile(Scratch::Get().PathOf("file"), encoding));
        FUZZ_CHECK(Scratch::Get().Read("file") == ref::FileBytes(encoding, model_.text));
        break;
      }
      default: {
        const TextEncoding& preferred = EncodingFrom(input_);
        FUZZ_CHECK(
            lines_.SaveToFileKeepingEveryCharacter(Scratch::Get().PathOf("file"), preferred));
        const TextEncoding& expected =
            ref::KeepsEveryCharacter(preferred, model_.text) ? preferred : TextEncoding::UTF8();
        FUZZ_CHECK(Scratch::Get().Read("file") == ref::FileBytes(expected, model_.text));
        break;
      }
    }
    FUZZ_CHECK(control_.Text() == model_.text);
    FUZZ_CHECK(lines_.Encoding() == model_.encoding);
  }

 private:
  void Add(const std::u16string& line) {
    const std::int32_t index = lines_.Add(line);
    FUZZ_CHECK(index == ref::Add(model_.text, line));
  }

  void Load(const ref::Bytes& file) {
    const ref::Loaded expected = ref::Load(file);
    const int before = control_.Loads();
    dide::LoadReport report;
    FUZZ_CHECK(lines_.LoadFromFile(Scratch::Get().PathOf("file"), &report));
    FUZZ_CHECK(report.complete == expected.complete);
    FUZZ_CHECK(control_.Loads() == before + 1);
    model_.text = expected.text;
    model_.encoding = expected.encoding;
  }

  FuzzedDataProvider& input_;
  dide::test::PlainControl control_;
  dide::Lines lines_;
  Model model_;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  (void)TextEncoding::ANSI();
  (void)Scratch::Get();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  Scratch::Get().Empty();
  Run run(input);
  for (int step = 0; step < 64 && input.remaining_bytes() > 0; ++step)
    run.Step();
  return 0;
}

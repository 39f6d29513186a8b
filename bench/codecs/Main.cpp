// The codec benchmark: our conversions between file bytes and the text a
// control holds, in UTF-8, UTF-16 and code page 932, timed in the same run as
// ICU's, glibc iconv's and a memcpy of the same bytes, over inputs made here
// from a fixed seed (64 MiB each unless --input-size says otherwise).
//
//   codecs [--input-size=N[K|M]] [Google Benchmark options, e.g. --benchmark_filter=cp932]
//
// Every contender writes into memory it allocates in the timed loop, as a
// load or a save does, and is checked once against the expected output
// before it is timed; a contender whose output differs is reported as failed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bench/codecs/Foreign.h"
#include "bench/codecs/SampleTexts.h"
#include "bench/codecs/Summary.h"
#include "text/Codec.h"
#include "text/ControlText.h"
#include "text/LineBreaks.h"

namespace dide::bench {
namespace {

std::size_t g_input_bytes = std::size_t{64} << 20;

// One sample is kept at a time: the benchmarks of one sample run one after
// another, and all of them at once would take gigabytes.
const Sample& SampleFor(TextKind kind, FileEncoding encoding) {
  static std::optional<std::pair<TextKind, FileEncoding>> key;
  static Sample sample;
  if (!key || *key != std::pair(kind, encoding)) {
    sample = Sample();
    sample = MakeSample(kind, encoding, g_input_bytes);
    key = std::pair(kind, encoding);
  }
  return sample;
}

struct Names {
  std::string icu;
  std::string iconv;
};

Names ForeignNames(FileEncoding encoding) {
  switch (encoding) {
    case FileEncoding::kUtf8:
      return {"UTF-8", "UTF-8"};
    case FileEncoding::kUtf16Le:
      return {"UTF-16LE", "UTF-16LE"};
    case FileEncoding::kCp932:
      break;
  }
  return {"windows-31j", "CP932"};
}

// Runs `body` for each iteration after `check` said the output is right once.
void Timed(benchmark::State& state, const std::string& name, std::size_t file_bytes,
           const std::function<bool()>& check, const std::function<void()>& body) {
  static std::set<std::string> checked;
  if (checked.insert(name).second && !check()) {
    state.SkipWithError("the output differs from the expected one");
    return;
  }
  for (auto _ : state) {
    body();
    benchmark::ClobberMemory();
  }
  state.counters[kFileBytes] = static_cast<double>(file_bytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(file_bytes));
}

// Registers a benchmark that is told its own name. A converter or a sample
// that fails marks the benchmark as failed instead of ending the run.
void Register(const std::string& name,
              std::function<void(benchmark::State&, const std::string&)> body) {
  benchmark::RegisterBenchmark(name.c_str(),
                               [name, body](benchmark::State& state) {
                                 try {
                                   body(state, name);
                                 } catch (const std::exception& e) {
                                   state.SkipWithError(e.what());
                                 }
                               })
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
}

bool SameUnits(const char16_t* units, std::size_t n, const std::u16string& expected) {
  return std::u16string_view(units, n) == expected;
}

bool SameBytes(const std::byte* bytes, std::size_t n, const std::vector<std::byte>& expected) {
  return n == expected.size() && std::memcmp(bytes, expected.data(), n) == 0;
}

// The limit: memcpy of the same bytes into memory allocated in the loop, as
// every contender's output is. A copy into memory written before is shown
// too, for what the fresh memory costs, but the ratios refer to the first.
void AddMemcpys(Summary& summary, const std::string& group, const std::string& what,
                const std::function<const std::vector<std::byte>&()>& bytesOf) {
  Register(summary.Add(group, kMemcpy, "memcpy of " + what),
           [=](benchmark::State& state, const std::string& name) {
             const std::vector<std::byte>& bytes = bytesOf();
             Timed(
                 state, name, bytes.size(), [] { return true; },
                 [&] {
                   auto out = std::make_unique_for_overwrite<std::byte[]>(bytes.size());
                   std::memcpy(out.get(), bytes.data(), bytes.size());
                   benchmark::DoNotOptimize(out.get());
                 });
           });
  Register(summary.Add(group, "memcpy-reused", "  (memcpy into memory written before)"),
           [=](benchmark::State& state, const std::string& name) {
             const std::vector<std::byte>& bytes = bytesOf();
             std::vector<std::byte> out(bytes.size());
             Timed(
                 state, name, bytes.size(), [] { return true; },
                 [&] {
                   std::memcpy(out.data(), bytes.data(), bytes.size());
                   benchmark::DoNotOptimize(out.data());
                 });
           });
}

void AddDecodes(Summary& summary, TextKind kind, FileEncoding encoding) {
  const std::string group = "decode/" + std::string(Name(encoding)) + "/" + std::string(Name(kind));
  const Names names = ForeignNames(encoding);
  auto sample = [=]() -> const Sample& { return SampleFor(kind, encoding); };

  Register(summary.Add(group, "ours", "ours: Decode"),
           [=](benchmark::State& state, const std::string& name) {
             const Sample& s = sample();
             const TextEncoding& e = EncodingOf(encoding);
             Timed(
                 state, name, s.file.size(),
                 [&] {
                   const DecodedText d = Decode(e, s.file);
                   return d.complete && d.text == s.text;
                 },
                 [&] {
                   DecodedText d = Decode(e, s.file);
                   benchmark::DoNotOptimize(d.text.data());
                 });
           });
  Register(summary.Add(group, "ours-load", "ours: DecodeForControl (a load)"),
           [=](benchmark::State& state, const std::string& name) {
             const Sample& s = sample();
             const TextEncoding& e = EncodingOf(encoding);
             Timed(
                 state, name, s.file.size(),
                 [&] {
                   const ControlText t = DecodeForControl(e, s.file);
                   return t.complete && t.text == s.controlText;
                 },
                 [&] {
                   ControlText t = DecodeForControl(e, s.file);
                   benchmark::DoNotOptimize(t.text.data());
                 });
           });
  Register(summary.Add(group, "ours+breaks", "ours: Decode + NormaliseLineBreaks"),
           [=](benchmark::State& state, const std::string& name) {
             const Sample& s = sample();
             const TextEncoding& e = EncodingOf(encoding);
             Timed(
                 state, name, s.file.size(),
                 [&] { return NormaliseLineBreaks(Decode(e, s.file).text) == s.controlText; },
                 [&] {
                   std::u16string text = NormaliseLineBreaks(Decode(e, s.file).text);
                   benchmark::DoNotOptimize(text.data());
                 });
           });
  struct Foreign {
    const char* key;
    std::string label;
    std::function<std::unique_ptr<Decoder>()> make;
  };
  const Foreign foreign[] = {
      {kIcu, "ICU (" + names.icu + ")", [=] { return IcuDecoder(names.icu); }},
      {"iconv", "iconv (" + names.iconv + ")", [=] { return IconvDecoder(names.iconv); }},
  };
  for (const Foreign& f : foreign) {
    Register(
        summary.Add(group, f.key, f.label), [=](benchmark::State& state, const std::string& name) {
          const Sample& s = sample();
          const std::unique_ptr<Decoder> decoder = f.make();
          const std::size_t capacity = decoder->Capacity(s.file.size());
          Timed(
              state, name, s.file.size(),
              [&] {
                auto out = std::make_unique_for_overwrite<char16_t[]>(capacity);
                return SameUnits(out.get(), decoder->Convert(s.file, out.get(), capacity), s.text);
              },
              [&] {
                auto out = std::make_unique_for_overwrite<char16_t[]>(capacity);
                benchmark::DoNotOptimize(decoder->Convert(s.file, out.get(), capacity));
                benchmark::DoNotOptimize(out.get());
              });
        });
  }
  AddMemcpys(summary, group, "the file's bytes",
             [=]() -> const std::vector<std::byte>& { return sample().file; });
}

void AddEncodes(Summary& summary, TextKind kind, FileEncoding encoding) {
  const std::string group = "encode/" + std::string(Name(encoding)) + "/" + std::string(Name(kind));
  const Names names = ForeignNames(encoding);
  auto sample = [=]() -> const Sample& { return SampleFor(kind, encoding); };

  Register(summary.Add(group, "ours", "ours: Encode"),
           [=](benchmark::State& state, const std::string& name) {
             const Sample& s = sample();
             const TextEncoding& e = EncodingOf(encoding);
             Timed(
                 state, name, s.saved.size(),
                 [&] {
                   const EncodedText t = Encode(e, s.controlText);
                   return t.exact && SameBytes(t.bytes.Data(), t.bytes.Size(), s.saved);
                 },
                 [&] {
                   EncodedText t = Encode(e, s.controlText);
                   benchmark::DoNotOptimize(t.bytes.Data());
                 });
           });
  struct Foreign {
    const char* key;
    std::string label;
    std::function<std::unique_ptr<Encoder>()> make;
  };
  const Foreign foreign[] = {
      {kIcu, "ICU (" + names.icu + ")", [=] { return IcuEncoder(names.icu); }},
      {"iconv", "iconv (" + names.iconv + ")", [=] { return IconvEncoder(names.iconv); }},
  };
  for (const Foreign& f : foreign) {
    Register(summary.Add(group, f.key, f.label),
             [=](benchmark::State& state, const std::string& name) {
               const Sample& s = sample();
               std::unique_ptr<Encoder> encoder;
               try {
                 encoder = f.make();
               } catch (const std::exception& e) {
                 state.SkipWithError(e.what());
                 return;
               }
               const std::size_t capacity = encoder->Capacity(s.controlText.size());
               Timed(
                   state, name, s.saved.size(),
                   [&] {
                     auto out = std::make_unique_for_overwrite<std::byte[]>(capacity);
                     return SameBytes(
                         out.get(), encoder->Convert(s.controlText, out.get(), capacity), s.saved);
                   },
                   [&] {
                     auto out = std::make_unique_for_overwrite<std::byte[]>(capacity);
                     benchmark::DoNotOptimize(encoder->Convert(s.controlText, out.get(), capacity));
                     benchmark::DoNotOptimize(out.get());
                   });
             });
  }
  AddMemcpys(summary, group, "the saved bytes",
             [=]() -> const std::vector<std::byte>& { return sample().saved; });
}

// "65536", "64K", "64M": a size in bytes; 0 when the text is none of these.
std::size_t ParseSize(const char* text) {
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (end == text) {
    return 0;
  }
  const std::string unit(end);
  if (unit.empty()) {
    return value;
  }
  if (unit == "K" || unit == "k") {
    return value << 10;
  }
  if (unit == "M" || unit == "m") {
    return value << 20;
  }
  return 0;
}

}  // namespace
}  // namespace dide::bench

int main(int argc, char** argv) {
  using namespace dide::bench;
  // Takes --input-size out of the arguments before Google Benchmark sees them.
  std::vector<char*> args;
  constexpr const char kSizeOption[] = "--input-size=";
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], kSizeOption, sizeof kSizeOption - 1) == 0) {
      g_input_bytes = ParseSize(argv[i] + sizeof kSizeOption - 1);
      if (g_input_bytes == 0) {
        std::fprintf(stderr, "codecs: --input-size wants a size such as 65536, 64K or 64M\n");
        return 2;
      }
    } else {
      args.push_back(argv[i]);
    }
  }
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) {
    return 2;
  }

  std::printf("Inputs of up to %zu bytes each; ICU opens windows-31j as %s.\n", g_input_bytes,
              IcuCanonicalName("windows-31j").c_str());
  Summary summary;
  for (TextKind kind :
       {TextKind::kEnglish, TextKind::kJapanese, TextKind::kMixedBreaks, TextKind::kMixedCrLf}) {
    for (FileEncoding encoding :
         {FileEncoding::kUtf8, FileEncoding::kUtf16Le, FileEncoding::kCp932}) {
      AddDecodes(summary, kind, encoding);
      AddEncodes(summary, kind, encoding);
    }
  }
  Summary::Reporter reporter(summary);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return summary.Print(stdout) ? 0 : 1;
}

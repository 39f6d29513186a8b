// The codec benchmark: our conversions between file bytes and the text a
// control holds, in UTF-8 and UTF-16, timed in the same run as
// ICU's, glibc iconv's and a memcpy of the same bytes, over inputs made here
// from a fixed seed (64 MiB each unless --input-size says otherwise).
//
//   codecs [--input-size=N[K|M]] [Google Benchmark options, e.g. --benchmark_filter=utf-16le]
//
// Ours is what the program runs: a load's decode (DecodeForControl) and a
// save's chunked encoder (the text in chunks of the save's size, each made
// bytes by a ChunkEncoder into its reused buffer).
// Each conversion is timed twice. In the first ("decode/...", "encode/...")
// every contender writes into memory it allocates in the timed loop, as a
// load or a save does: what a load costs, page faults included (a save's
// encoder and chunks are made anew each time). In the second
// ("warm-decode/...", "warm-encode/...") every contender writes into memory
// allocated and written once before the loop and used again by each
// iteration (for ours, one encoder kept from one save to the next; a load
// has no other form than into memory of its own): the conversion's own
// speed. Every contender is checked against the expected output before it is
// timed; one whose output differs is reported as failed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "bench/codecs/Foreign.h"
#include "bench/codecs/SampleTexts.h"
#include "bench/codecs/Summary.h"
#include "sys/MemoryAdvice.h"
#include "text/ChunkEncoder.h"
#include "text/TextChunks.h"
#include "text/Utf16Form.h"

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
      break;
  }
  return {"UTF-16LE", "UTF-16LE"};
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

// Where a contender's output goes: memory allocated in each iteration
// (fresh), or memory allocated and written once before the loop (warm).
enum class Output { kFresh, kWarm };

std::string GroupName(Output output, const char* direction, FileEncoding encoding, TextKind kind) {
  return std::string(output == Output::kWarm ? "warm-" : "") + direction + "/" +
         std::string(Name(encoding)) + "/" + std::string(Name(kind));
}

// Memory for `n` elements of T: in fresh memory each time `Get` is called,
// or in the one block `Warm` allocated and wrote before the loop.
template <typename T>
class OutputMemory {
 public:
  OutputMemory(Output output, std::size_t n) : output_(output), n_(n) {
    if (output == Output::kWarm) {
      warm_ = std::make_unique_for_overwrite<T[]>(n ? n : 1);
      std::memset(static_cast<void*>(warm_.get()), 0x55, n * sizeof(T));
    }
  }
  // The memory for one iteration; `fresh` keeps fresh memory alive meanwhile.
  T* Get(std::unique_ptr<T[]>& fresh) {
    if (output_ == Output::kWarm)
      return warm_.get();
    fresh = std::make_unique_for_overwrite<T[]>(n_ ? n_ : 1);
    return fresh.get();
  }

 private:
  Output output_;
  std::size_t n_;
  std::unique_ptr<T[]> warm_;
};

// The limit: memcpy of the same bytes into the same kind of memory as every
// contender's output in that table. Fresh memory gets the same large-page
// advice our conversions give their output, so that the limit is the best a
// copy into fresh memory does, not one slowed by page faults that ours avoid.
void AddMemcpy(Summary& summary, Output output, const std::string& group, const std::string& what,
               const std::function<const std::vector<std::byte>&()>& bytesOf) {
  Register(summary.Add(group, kMemcpy, "memcpy of " + what),
           [=](benchmark::State& state, const std::string& name) {
             const std::vector<std::byte>& bytes = bytesOf();
             OutputMemory<std::byte> memory(output, bytes.size());
             Timed(
                 state, name, bytes.size(), [] { return true; },
                 [&] {
                   std::unique_ptr<std::byte[]> fresh;
                   std::byte* out = memory.Get(fresh);
                   if (output == Output::kFresh)
                     sys::AdviseLargePages(out, bytes.size());
                   std::memcpy(out, bytes.data(), bytes.size());
                   benchmark::DoNotOptimize(out);
                 });
           });
}

void AddDecodes(Summary& summary, Output output, TextKind kind, FileEncoding encoding) {
  const std::string group = GroupName(output, "decode", encoding, kind);
  const Names names = ForeignNames(encoding);
  auto sample = [=]() -> const Sample& { return SampleFor(kind, encoding); };

  // A load's decode, into the text it makes: the program has no other, so
  // in warm memory too it pays for the text's own.
  Register(summary.Add(group, "ours-load", "ours: DecodeForControl (a load)"),
           [=](benchmark::State& state, const std::string& name) {
             const Sample& s = sample();
             const TextEncoding& e = EncodingOf(encoding);
             Timed(
                 state, name, s.file.size(),
                 [&] {
                   const DecodedText t = DecodeForControl(e, s.file);
                   return t.complete && t.text == s.controlText;
                 },
                 [&] {
                   const DecodedText t = DecodeForControl(e, s.file);
                   benchmark::DoNotOptimize(t.text.data());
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
    Register(summary.Add(group, f.key, f.label),
             [=](benchmark::State& state, const std::string& name) {
               const Sample& s = sample();
               const std::unique_ptr<Decoder> decoder = f.make();
               const std::size_t capacity = decoder->Capacity(s.file.size());
               OutputMemory<char16_t> memory(output, capacity);
               Timed(
                   state, name, s.file.size(),
                   [&] {
                     std::unique_ptr<char16_t[]> fresh;
                     char16_t* out = memory.Get(fresh);
                     return SameUnits(out, decoder->Convert(s.file, out, capacity), s.text);
                   },
                   [&] {
                     std::unique_ptr<char16_t[]> fresh;
                     char16_t* out = memory.Get(fresh);
                     benchmark::DoNotOptimize(decoder->Convert(s.file, out, capacity));
                     benchmark::DoNotOptimize(out);
                   });
             });
  }
  AddMemcpy(summary, output, group, "the file's bytes",
            [=]() -> const std::vector<std::byte>& { return sample().file; });
}

void AddEncodes(Summary& summary, Output output, TextKind kind, FileEncoding encoding) {
  const std::string group = GroupName(output, "encode", encoding, kind);
  const Names names = ForeignNames(encoding);
  auto sample = [=]() -> const Sample& { return SampleFor(kind, encoding); };

  // A save's chunked encoder. Each chunk's bytes are copied on, as the
  // save's write copies them into the system's cache: here into one buffer of
  // a chunk's bytes, used again for each (for the check, gathered instead).
  // So UTF-16 in this processor's byte order, which needs no conversion,
  // costs that copy.
  Register(summary.Add(group, "ours",
                       output == Output::kFresh ? "ours: TextChunks + ChunkEncoder (a save)"
                                                : "ours: the same, one encoder kept"),
           [=](benchmark::State& state, const std::string& name) {
             const Sample& s = sample();
             const TextEncoding& e = EncodingOf(encoding);
             ChunkEncoder kept(e);
             // A chunk's bytes at most: four UTF-8 bytes for a pair of units.
             const auto written = std::make_unique<std::byte[]>(4 * kSaveChunkUnits);
             auto save = [&](std::vector<std::byte>* gathered) {
               std::optional<ChunkEncoder> fresh;
               ChunkEncoder& encoder = output == Output::kWarm ? kept : fresh.emplace(e);
               return ForEachChunk(s.controlText, kSaveChunkUnits,
                                   [&](std::u16string_view chunk) {
                                     const std::span<const std::byte> bytes = encoder.Encode(chunk);
                                     if (gathered)
                                       gathered->insert(gathered->end(), bytes.begin(),
                                                        bytes.end());
                                     else
                                       std::memcpy(written.get(), bytes.data(), bytes.size());
                                     benchmark::DoNotOptimize(written.get());
                                     return true;
                                   }) &&
                      encoder.Exact();
             };
             Timed(
                 state, name, s.saved.size(),
                 [&] {
                   std::vector<std::byte> gathered;
                   return save(&gathered) && gathered == s.saved;
                 },
                 [&] { benchmark::DoNotOptimize(save(nullptr)); });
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
               OutputMemory<std::byte> memory(output, capacity);
               Timed(
                   state, name, s.saved.size(),
                   [&] {
                     std::unique_ptr<std::byte[]> fresh;
                     std::byte* out = memory.Get(fresh);
                     return SameBytes(out, encoder->Convert(s.controlText, out, capacity), s.saved);
                   },
                   [&] {
                     std::unique_ptr<std::byte[]> fresh;
                     std::byte* out = memory.Get(fresh);
                     benchmark::DoNotOptimize(encoder->Convert(s.controlText, out, capacity));
                     benchmark::DoNotOptimize(out);
                   });
             });
  }
  AddMemcpy(summary, output, group, "the saved bytes",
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

  std::printf("Inputs of up to %zu bytes each.\n", g_input_bytes);
  Summary summary;
  for (TextKind kind :
       {TextKind::kEnglish, TextKind::kJapanese, TextKind::kMixedBreaks, TextKind::kMixedCrLf}) {
    for (FileEncoding encoding : {FileEncoding::kUtf8, FileEncoding::kUtf16Le}) {
      for (Output output : {Output::kFresh, Output::kWarm}) {
        AddDecodes(summary, output, kind, encoding);
        AddEncodes(summary, output, kind, encoding);
      }
    }
  }
  Summary::Reporter reporter(summary);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return summary.Print(stdout) ? 0 : 1;
}

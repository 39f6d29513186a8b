#pragma once
// Collects the benchmark's runs and prints them as a table: each conversion in
// MB/s (10^6 bytes of the file a second) and as a ratio to ICU and to memcpy
// of the same bytes.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace dide::bench {

// Contender keys that the ratios refer to.
inline constexpr const char* kIcu = "icu";
inline constexpr const char* kMemcpy = "memcpy";
inline constexpr const char* kFileBytes = "file_bytes";

class Summary {
 public:
  // Declares the benchmark named group + "/" + contender (returned); `label`
  // names it in the table. The benchmark sets the counter kFileBytes to the
  // number of bytes of the file it converts in each iteration.
  std::string Add(const std::string& group, const std::string& contender, const std::string& label);

  // Passes each run on to the console and keeps its time.
  class Reporter final : public benchmark::ConsoleReporter {
   public:
    explicit Reporter(Summary& summary) : summary_(summary) {}
    void ReportRuns(const std::vector<Run>& runs) override;

   private:
    Summary& summary_;
  };

  // Prints the table; returns false when a benchmark failed.
  bool Print(std::FILE* out) const;

 private:
  struct Entry {
    std::string group;
    std::string contender;
    std::string label;
  };
  struct Result {
    double seconds = 0;  // real time, summed over the iterations
    double iterations = 0;
    double bytes = 0;  // of the file, each iteration
    std::string error;
  };

  const Result* Find(const Entry& entry) const;
  double MegabytesPerSecond(const Entry& entry) const;

  std::vector<Entry> entries_;
  std::map<std::string, Result> results_;  // by benchmark name
};

}  // namespace dide::bench

/*
 * Gathers benchmark timings and prints them as a table of speeds and ratios. Add records an entry
 * and returns its benchmark name, ReportRuns sums the runs under that name, and Print looks them
 * up in the order of the Add calls. The benchmark must therefore be registered under exactly the
 * returned name, and Print must come after the runs.
 */
#include "bench/codecs/Summary.h"

namespace dide::bench {

std::string Summary::Add(const std::string& group, const std::string& contender,
                         const std::string& label) {
  entries_.push_back({group, contender, label});
  return group + "/" + contender;
}

void Summary::Reporter::ReportRuns(const std::vector<Run>& runs) {
  ConsoleReporter::ReportRuns(runs);
  for (const Run& run : runs) {
    // Aggregates such as the mean over repetitions would count the same time twice.
    if (run.run_type != Run::RT_Iteration) {
      continue;
    }
    // Creates the result even for a run that failed, so that Print reports the failure instead of
    // taking the benchmark as filtered out.
    Result& result = summary_.results_[run.run_name.function_name];
    if (run.error_occurred) {
      result.error = run.error_message;
      continue;
    }
    result.seconds += run.real_accumulated_time;
    result.iterations += static_cast<double>(run.iterations);
    const auto bytes = run.counters.find(kFileBytes);
    if (bytes != run.counters.end()) {
      result.bytes = bytes->second.value;
    }
  }
}

const Summary::Result* Summary::Find(const Entry& entry) const {
  const auto found = results_.find(entry.group + "/" + entry.contender);
  return found == results_.end() ? nullptr : &found->second;
}

double Summary::MegabytesPerSecond(const Entry& entry) const {
  const Result* result = Find(entry);
  if (result == nullptr || !result->error.empty() || result->seconds <= 0) {
    return 0;
  }
  // 4,000,000 bytes converted 500 times in 2 seconds give 1000 MB/s. The 0 returned above means
  // that there is no usable figure.
  return result->bytes * result->iterations / result->seconds / 1e6;
}

bool Summary::Print(std::FILE* out) const {
  bool ok = true;
  std::fprintf(out,
               "\nThroughput: MB/s = 10^6 bytes of the file a second (the bytes read by a decode,"
               " written by an encode);\nx ICU and x memcpy = that throughput divided by ICU's and"
               " by memcpy's for the same bytes.\n");
  std::string group;
  for (const Entry& entry : entries_) {
    const Result* result = Find(entry);
    if (result == nullptr) {
      continue;  // filtered out
    }
    // A heading is printed at each change of group, so a group's entries should be added one after
    // another.
    if (entry.group != group) {
      group = entry.group;
      std::fprintf(out, "\n%s (%.1f MB)\n", group.c_str(), result->bytes / 1e6);
    }
    if (!result->error.empty()) {
      std::fprintf(out, "  %-44s failed: %s\n", entry.label.c_str(), result->error.c_str());
      ok = false;
      continue;
    }
    const double speed = MegabytesPerSecond(entry);
    std::fprintf(out, "  %-44s %9.1f MB/s", entry.label.c_str(), speed);
    for (const char* reference : {kIcu, kMemcpy}) {
      for (const Entry& other : entries_) {
        if (other.group == entry.group && other.contender == reference) {
          const double base = MegabytesPerSecond(other);
          // A baseline that failed or was filtered out has speed 0, and its column is left out.
          if (base > 0) {
            std::fprintf(out, "  %6.2fx %s", speed / base, reference == kIcu ? "ICU" : "memcpy");
          }
        }
      }
    }
    std::fprintf(out, "\n");
  }
  return ok;
}

}  // namespace dide::bench

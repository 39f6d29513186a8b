/*
 * Keeps one set of counters for the process and saves them as key=value lines, one file for each
 * finished test. Tests add to the set through the Count functions; a GoogleTest listener zeroes it
 * when a test starts and writes it out when that test ends. The listener exists only once
 * RecordFiguresOfEachTest has found a folder in the environment, otherwise the counters just add
 * up unread. Counts made inside a child process stay in that child's memory, so the parent has to
 * do the counting.
 */
#include "tests/fault/Reliability.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

namespace dide::fault {
namespace {

// The build the figures come from: the report names the Windows ones.
#ifdef _WIN32
constexpr char kPlatform[] = "windows";
#else
constexpr char kPlatform[] = "linux";
#endif

struct Figures {
  std::size_t cases = 0;
  std::size_t kill_runs = 0;
  std::size_t bytes_lost = 0;
  std::size_t crashes = 0;
};

// Plain, unsynchronised counters: count from one thread at a time.
Figures& Current() {
  static Figures figures;
  return figures;
}

std::string UtcNow() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&now));
  return text;
}

class FigureWriter : public testing::EmptyTestEventListener {
 public:
  explicit FigureWriter(std::filesystem::path folder) : folder_(std::move(folder)) {}

  void OnTestStart(const testing::TestInfo&) override { Current() = Figures(); }

  void OnTestEnd(const testing::TestInfo& info) override {
    const testing::TestResult& result = *info.result();
    const std::string name = std::string(info.test_suite_name()) + "." + info.name();
    // The error code overload keeps a failure here from throwing out of the listener.
    std::error_code ignored;
    std::filesystem::create_directories(folder_, ignored);
    // A parameterised test's name holds "/", which no file name may.
    std::string file = name;
    // "Kill/Save.Runs/0" becomes "Kill-Save.Runs-0.txt", while the test= line keeps the slashes.
    std::replace(file.begin(), file.end(), '/', '-');
    // Binary: the report reads plain LF lines, whichever build wrote them.
    std::ofstream out(folder_ / (file + ".txt"), std::ios::trunc | std::ios::binary);
    const Figures& figures = Current();
    out << "test=" << name << "\n"
        << "result="
        << (result.Failed()    ? "failed"
            : result.Skipped() ? "skipped"
                               : "passed")
        << "\n"
        << "platform=" << kPlatform << "\n"
        << "cases=" << figures.cases << "\n"
        << "kill_runs=" << figures.kill_runs << "\n"
        << "bytes_lost=" << figures.bytes_lost << "\n"
        << "crashes=" << figures.crashes << "\n"
        << "date=" << UtcNow() << "\n";
    if (result.Skipped()) {
      for (int i = 0; i < result.total_part_count(); ++i) {
        const testing::TestPartResult& part = result.GetTestPartResult(i);
        if (part.skipped() && part.message() && *part.message()) {
          std::string reason = part.message();
          // Newlines become spaces so that a reason of several lines still fills a single
          // skipped_because line.
          for (char& c : reason) {
            if (c == '\n')
              c = ' ';
          }
          out << "skipped_because=" << name << ": " << reason << "\n";
        }
      }
    }
  }

 private:
  std::filesystem::path folder_;
};

}  // namespace

void CountCase() {
  ++Current().cases;
}

void CountKillRun() {
  ++Current().kill_runs;
}

void CountBytesLost(std::size_t bytes) {
  Current().bytes_lost += bytes;
}

void CountCrash() {
  ++Current().crashes;
}

void RecordFiguresOfEachTest() {
  const char* folder = std::getenv("DIDE_RELIABILITY_DIR");
  if (!folder || !*folder)
    return;  // run by hand: nothing to record
  // GoogleTest takes ownership of the listener and deletes it. Call this before RUN_ALL_TESTS.
  testing::UnitTest::GetInstance()->listeners().Append(new FigureWriter(folder));
}

}  // namespace dide::fault

// The load without a window: the whole-program benchmark's reference for a
// load. Loads a working file as the program does (the line list's load:
// read, detect the encoding, decode into the form the Linux editor keeps,
// UTF-8 with CR LF breaks, handed over in pieces) into a control that is
// nothing but its bytes, reserved at their size as the editor reserves them
// (tests/support/PlainControl.h), and prints the seconds it took (the median of five
// runs, the file in the page cache as it is for the programs).
// With --check, the machine's own floor instead: the file read into fresh
// memory and its UTF-8 checked, nothing more.
//
//   e2e_read_decode [--check] FILE
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/PlainControl.h"
#include "text/Lines.h"
#include "text/simd/Utf8Decode.h"

namespace {

// Reads the file into memory allocated for it (fresh pages, as a load's
// are) and checks its UTF-8; the seconds it took, or a negative number.
double ReadAndCheck(const char* name) {
  const auto start = std::chrono::steady_clock::now();
  const int fd = open(name, O_RDONLY);
  struct stat about {};
  if (fd < 0 || fstat(fd, &about) != 0)
    return -1;
  const auto size = static_cast<std::size_t>(about.st_size);
  const std::unique_ptr<unsigned char[]> bytes(new unsigned char[size + 1]);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = read(fd, bytes.get() + done, size - done);
    if (n <= 0)
      break;
    done += static_cast<std::size_t>(n);
  }
  close(fd);
  const dide::simd::Utf8Scan scan = dide::simd::ScanUtf8(bytes.get(), done);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  if (done != size || !scan.well_formed)
    return -1;
  return took.count();
}

double Median(std::vector<double> runs) {
  std::sort(runs.begin(), runs.end());
  return runs[runs.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--check") {
    std::vector<double> runs;
    for (int run = 0; run < 5; ++run) {
      runs.push_back(ReadAndCheck(argv[2]));
      if (runs.back() < 0) {
        std::fprintf(stderr, "e2e_read_decode: cannot read %s as UTF-8\n", argv[2]);
        return 1;
      }
    }
    std::printf("read_check=%.6f\n", Median(runs));
    return 0;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: e2e_read_decode [--check] FILE\n");
    return 2;
  }
  const std::string name = argv[1];
  const dide::sys::Path path(name.begin(), name.end());  // ASCII paths only
  std::vector<double> runs;
  std::size_t bytes = 0;
  for (int run = 0; run < 5; ++run) {
    dide::test::PlainControl control(dide::test::TextForm::kUtf8);
    dide::Lines lines(control);
    const auto start = std::chrono::steady_clock::now();
    if (!lines.LoadFromFile(path).IsOk()) {
      std::fprintf(stderr, "e2e_read_decode: cannot load %s\n", argv[1]);
      return 1;
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    runs.push_back(took.count());
    bytes = control.Bytes().size();
  }
  std::printf("read_decode=%.6f\nbytes=%zu\n", Median(runs), bytes);
  return 0;
}

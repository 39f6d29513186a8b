// The load without a window: the whole-program benchmark's reference for a
// load. Reads a working file and decodes it into the text a control would
// get, as the program does, and prints the seconds it took (the median of
// five runs, the file in the page cache as it is for the programs).
//
//   e2e_read_decode FILE
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "sys/Files.h"
#include "text/Codec.h"
#include "text/ControlText.h"
#include "util/ByteBuffer.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: e2e_read_decode FILE\n");
    return 2;
  }
  const std::string name = argv[1];
  const dide::sys::Path path(name.begin(), name.end());  // ASCII paths only
  std::vector<double> runs;
  std::size_t units = 0;
  for (int run = 0; run < 5; ++run) {
    const auto start = std::chrono::steady_clock::now();
    dide::ByteBuffer bytes;
    if (!dide::sys::ReadWholeFile(path, bytes)) {
      std::fprintf(stderr, "e2e_read_decode: cannot read %s\n", argv[1]);
      return 1;
    }
    const dide::DetectedEncoding detected = dide::DetectEncoding(bytes.Span());
    const dide::ControlText text =
        dide::DecodeForControl(*detected.encoding, bytes.Span().subspan(detected.mark_size));
    units = text.text.size();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    runs.push_back(took.count());
  }
  std::sort(runs.begin(), runs.end());
  std::printf("read_decode=%.6f\nunits=%zu\n", runs[runs.size() / 2], units);
  return 0;
}

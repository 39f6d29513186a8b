// The large-page advice, read back from what Linux says of the process's own
// mappings (/proc/self/smaps: "hg" among a mapping's VmFlags marks memory
// advised MADV_HUGEPAGE). Only whole 2 MiB pages inside a block are advised.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "sys/HeldFile.h"
#include "sys/MemoryAdvice.h"
#include "tests/unit/TempDir.h"
#include "text/TextOfSize.h"
#include "util/ByteBuffer.h"

namespace dide::sys {
namespace {

constexpr std::size_t kPage = std::size_t{2} << 20;

// Whether the mapping that holds `address` is marked for large pages.
bool AdvisedAt(const void* address) {
  std::ifstream smaps("/proc/self/smaps");
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    std::uintptr_t from = 0;
    std::uintptr_t to = 0;
    char dash = 0;
    std::istringstream head(line);
    if (head >> std::hex >> from >> dash >> to && dash == '-') {
      inside = from <= at && at < to;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      return (" " + line + " ").find(" hg ") != std::string::npos;
    }
  }
  ADD_FAILURE() << "no mapping holds " << address;
  return false;
}

// Untouched memory of its own, aligned to a large page, for each case.
class Mapping {
 public:
  explicit Mapping(std::size_t bytes) : bytes_(bytes + kPage) {
    void* p = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    base_ = p == MAP_FAILED ? nullptr : static_cast<char*>(p);
  }
  ~Mapping() {
    if (base_)
      munmap(base_, bytes_);
  }
  char* Aligned() const {
    const auto p = reinterpret_cast<std::uintptr_t>(base_);
    return base_ + ((kPage - p % kPage) % kPage);
  }

 private:
  std::size_t bytes_;
  char* base_;
};

// A kernel built without large pages has nothing to advise.
bool KernelHasLargePages() {
  return std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled").good();
}

TEST(AdviseLargePages, MarksTheWholeLargePagesInsideABlockAndNothingElse) {
  if (!KernelHasLargePages())
    GTEST_SKIP() << "this kernel has no transparent huge pages";
  struct Case {
    const char* what;
    std::size_t offset;  // of the block from a large page's start
    std::size_t bytes;
    bool first_page;   // the large page the block starts in is advised
    bool second_page;  // the next one is
  };
  const Case cases[] = {
      {"two aligned pages", 0, 2 * kPage, true, true},
      {"starting a little past a page's start", 4096, 3 * kPage, false, true},
      {"one page less one byte", 0, kPage - 1, false, false},
      {"ending a byte short of the second page's end", 0, 2 * kPage - 1, true, false},
      {"nothing", 0, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Mapping mapping(4 * kPage);
    char* const page = mapping.Aligned();
    ASSERT_NE(page, nullptr);
    AdviseLargePages(page + c.offset, c.bytes);
    EXPECT_EQ(AdvisedAt(page), c.first_page);
    EXPECT_EQ(AdvisedAt(page + kPage), c.second_page);
    EXPECT_FALSE(AdvisedAt(page + 3 * kPage + 4096));
  }
}

TEST(AdviseLargePages, BigFilesReadWholeAndBigTextsAreAdvised) {
  if (!KernelHasLargePages())
    GTEST_SKIP() << "this kernel has no transparent huge pages";
  const test::TempDir dir;
  test::WriteBytes(dir / "big", test::Bytes(std::size_t{16} << 20, 'x'));
  HeldFile held;
  ASSERT_TRUE(held.OpenExisting(test::ToPath(dir / "big")).IsOk());
  ByteBuffer bytes;
  ASSERT_TRUE(held.ReadAll(bytes).IsOk());
  EXPECT_TRUE(AdvisedAt(bytes.Data() + (std::size_t{8} << 20)));
  EXPECT_EQ(bytes.Data()[std::size_t{8} << 20], std::byte{'x'});
  const std::u16string text =
      dide::TextOfSize(std::size_t{8} << 20, [](char16_t* out) { out[0] = u'a'; });
  EXPECT_TRUE(AdvisedAt(text.data() + (std::size_t{4} << 20)));
  EXPECT_EQ(text[0], u'a');
}

// Released pages of private memory read as zeros afterwards: exactly the
// whole pages inside the block lose their bytes, the partial pages at its
// ends keep theirs.
TEST(ReleasePages, GivesBackTheWholePagesInsideABlockAndNothingElse) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  struct Case {
    const char* what;
    std::size_t offset;  // of the block from a page's start
    std::size_t bytes;
    bool first_page;   // the page the block starts in is given back
    bool second_page;  // the next one is
  };
  const Case cases[] = {
      {"two aligned pages", 0, 2 * page, true, true},
      {"starting a byte past a page's start", 1, 3 * page, false, true},
      {"one page less one byte", 0, page - 1, false, false},
      {"ending a byte short of the second page's end", 0, 2 * page - 1, true, false},
      {"nothing", 0, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Mapping mapping(4 * page);
    char* const start = mapping.Aligned();
    ASSERT_NE(start, nullptr);
    for (std::size_t i = 0; i < 4 * page; ++i)
      start[i] = 'x';
    ReleasePages(start + c.offset, c.bytes);
    EXPECT_EQ(start[page / 2], c.first_page ? '\0' : 'x');
    EXPECT_EQ(start[page + page / 2], c.second_page ? '\0' : 'x');
    EXPECT_EQ(start[3 * page + 1], 'x');
  }
}

}  // namespace
}  // namespace dide::sys

// Out of memory at the show step: the window's logic runs in a child whose
// address space is limited (RLIMIT_AS) so that a large working file cannot be
// held, either not even its bytes or not its decoded text. The editor then
// opens empty with an empty label, and at close the file is left exactly as
// it was; typed text goes to the file only after the old file was kept under
// the backup name.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/Unit1.h"
#include "tests/fault/AddressSpace.h"
#include "tests/fault/Processes.h"
#include "tests/fault/Reliability.h"
#include "tests/fault/Sanitizers.h"
#include "tests/fuzz/Reference.h"
#include "tests/support/PlainForm.h"
#include "tests/unit/TempDir.h"

namespace dide::fault {
namespace {

namespace fs = std::filesystem;
namespace ref = reference;
using test::ListFolder;
using test::TempDir;
using test::ToPath;

constexpr std::size_t kFileSize = 64u << 20;

// A large ANSI working file: lines of ASCII, CR LF.
void WriteLargeFile(const fs::path& path) {
  std::ofstream out(path, std::ios::binary);
  const std::string line = "a line of the large working file, long enough to matter\r\n";
  for (std::size_t written = 0; written < kFileSize; written += line.size())
    out << line;
}

struct Limit {
  const char* what;
  std::size_t headroom;  // address space allowed beyond what the child uses
};

// Every byte of the file, compared without holding two copies.
bool SameFile(const fs::path& a, const fs::path& b) {
  std::ifstream x(a, std::ios::binary);
  std::ifstream y(b, std::ios::binary);
  std::string bx(1 << 20, '\0');
  std::string by(1 << 20, '\0');
  while (x && y) {
    x.read(bx.data(), static_cast<std::streamsize>(bx.size()));
    y.read(by.data(), static_cast<std::streamsize>(by.size()));
    if (x.gcount() != y.gcount() || bx.compare(0, x.gcount(), by, 0, y.gcount()) != 0)
      return false;
  }
  return !x && !y;
}

TEST(OutOfMemory, ALoadThatDoesNotFitOpensEmptyAndLeavesTheFileAlone) {
  if (kUnderAsan)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit allows";
  // Too little for the file's bytes; enough for the bytes but not for their
  // text (two bytes a code unit).
  for (const Limit limit : {Limit{"no room for the bytes", kFileSize / 4},
                            Limit{"no room for the text", kFileSize + kFileSize / 2}}) {
    for (const bool typed : {false, true}) {
      SCOPED_TRACE(std::string(limit.what) + (typed ? ", typed" : ", untouched"));
      TempDir dir;
      WriteLargeFile(dir / "original");
      fs::copy_file(dir / "original", dir / "VUV_TEMP.TXT");
      Child child([&](Channel& channel) {
        const rlimit cap{AddressSpaceInUse() + limit.headroom, RLIM_INFINITY};
        if (setrlimit(RLIMIT_AS, &cap) != 0)
          return 3;
        test::PlainForm form;
        TForm1 form1(form, ToPath(dir / "dide"));
        form1.FormShow();
        channel.Send(form.Memo1().Text().empty() ? "empty" : "text");
        channel.Send(form.StatusBar1().SimpleText().empty() ? "no label" : "label");
        if (typed)
          form.Memo1().Type(u"typed");
        form1.FormClose();
        return 0;
      });
      const std::string editor = child.Link().Receive();
      const std::string label = child.Link().Receive();
      const ChildEnd end = child.Wait();
      if (!end.exited)
        CountCrash();
      ASSERT_TRUE(end.exited && end.code == 0) << (end.exited ? end.code : -end.signal);
      CountCase();
      EXPECT_EQ(editor, "empty");
      EXPECT_EQ(label, "no label");
      if (typed) {
        EXPECT_TRUE(SameFile(dir / "VUV_TEMP.TXT.bak", dir / "original"));
        EXPECT_EQ(test::ReadBytes(dir / "VUV_TEMP.TXT"),
                  ref::FileBytes(TextEncoding::ANSI(), u"typed"));
        EXPECT_EQ(
            ListFolder(dir.Path()),
            (std::vector<std::string>{"VUV_TEMP.TXT", "VUV_TEMP.TXT.bak", "dide.dat", "original"}));
      } else {
        EXPECT_TRUE(SameFile(dir / "VUV_TEMP.TXT", dir / "original"));
        EXPECT_EQ(ListFolder(dir.Path()),
                  (std::vector<std::string>{"VUV_TEMP.TXT", "dide.dat", "original"}));
      }
      const fs::path kept = typed ? dir / "VUV_TEMP.TXT.bak" : dir / "VUV_TEMP.TXT";
      if (!fs::exists(kept) || !SameFile(kept, dir / "original"))
        CountBytesLost(kFileSize);
    }
  }
}

}  // namespace
}  // namespace dide::fault

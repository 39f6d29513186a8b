// The Win32 file services' own cases on real files under Windows (Wine),
// beside the contract every system meets (tests/unit/FilesContractTest.cpp):
// the sharing modes of loads and saves, the attributes a save keeps or
// refuses, and the existence test of hidden and held files.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "sys/ExecutablePath.h"
#include "sys/Files.h"
#include "sys/win32/ModulePath.h"
#include "tests/support/ReadWholeFile.h"
#include "tests/unit/SaveBytes.h"
#include "tests/win32/WinTestSupport.h"
#include "util/Fingerprint.h"

namespace dide::sys {
namespace {

using test::ReadWholeFile;

using test::SaveBytes;
using wintest::Bytes;
using wintest::ReadBytes;
using wintest::TempFolder;
using wintest::WriteBytes;

// Checks the Win32 file services by their effects on a real disk: a test fills a fresh TempFolder,
// calls a service, and compares the returned Status kind with the bytes and names then found
// there. ToPath, View and ToBytes translate between the tests' wide strings and byte vectors and
// the paths, spans and buffers of the services. HeldFile plays the second program, so it must come
// after the file is written, and its scope decides when the file is free again. The last tests
// need no folder: they look at the path of the running program.
Path ToPath(const std::wstring& path) {
  // A unit by unit copy loses nothing, because wchar_t is 16 bits wide on Windows, and surrogate
  // pairs pass through unchanged.
  return Path(path.begin(), path.end());
}

// Borrows the bytes without copying, so the vector must outlive the call that takes the span.
std::span<const std::byte> View(const Bytes& bytes) {
  return {reinterpret_cast<const std::byte*>(bytes.data()), bytes.size()};
}

Bytes ToBytes(const ByteBuffer& buffer) {
  const auto* data = reinterpret_cast<const unsigned char*>(buffer.Data());
  return Bytes(data, data + buffer.Size());
}

// Another program's handle on a file, open as long as the object lives.
class HeldFile {
 public:
  // Windows checks sharing both ways: a later open fails if it wants access that `share` does not
  // grant, and also if its own share mode does not grant the `access` held here. OPEN_EXISTING
  // means that the file must already be there.
  HeldFile(const std::wstring& path, DWORD access, DWORD share)
      : handle_(CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr)) {
    // A constructor cannot use ASSERT_NE, which returns from the function, so a failed open marks
    // the test as failed and lets it run on.
    EXPECT_NE(handle_, INVALID_HANDLE_VALUE) << "error " << GetLastError();
  }
  ~HeldFile() {
    if (handle_ != INVALID_HANDLE_VALUE)
      CloseHandle(handle_);
  }
  // A copy would close the same handle a second time.
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

 private:
  HANDLE handle_;
};

const Bytes kOld = {'o', 'l', 'd'};
const Bytes kMark = {0xEF, 0xBB, 0xBF};
const Bytes kBody = {'n', 'e', 'w', 0x0D, 0x0A};
const Bytes kMarkAndBody = {0xEF, 0xBB, 0xBF, 'n', 'e', 'w', 0x0D, 0x0A};

// --- Loads -----------------------------------------------------------------

TEST(FileReader, AFileHeldByAnotherProgramIsRefused) {
  TempFolder dir;
  WriteBytes(dir / L"written", kOld);
  WriteBytes(dir / L"exclusive", kOld);
  HeldFile writer(dir / L"written", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
  HeldFile exclusive(dir / L"exclusive", GENERIC_READ, 0);
  const struct {
    const wchar_t* name;
    ErrorKind kind;
  } cases[] = {
      {L"written", ErrorKind::kSharingViolation},    // held open for writing
      {L"exclusive", ErrorKind::kSharingViolation},  // held without letting others read
  };
  for (const auto& c : cases) {
    ByteBuffer bytes(3);
    const Status status = ReadWholeFile(ToPath(dir / c.name), bytes);
    EXPECT_EQ(status.Kind(), c.kind) << wintest::Narrow(c.name) << ": " << status.Message();
    EXPECT_EQ(bytes.Size(), 3u) << "a failed load leaves the buffer alone";
  }
}

// A file held without sharing still tells its size, not its fingerprint.
TEST(FileSize, AFileHeldWithoutSharingTellsItsSize) {
  TempFolder dir;
  std::uint64_t size = 0, fingerprint = 0;
  WriteBytes(dir / L"exclusive", kOld);
  HeldFile exclusive(dir / L"exclusive", GENERIC_READ | GENERIC_WRITE, 0);
  ASSERT_TRUE(FileSize(ToPath(dir / L"exclusive"), size).IsOk());
  EXPECT_EQ(size, kOld.size());
  EXPECT_EQ(FingerprintFile(ToPath(dir / L"exclusive"), fingerprint, size).Kind(),
            ErrorKind::kSharingViolation);
}

TEST(FileReader, OthersMayGoOnReading) {
  TempFolder dir;
  WriteBytes(dir / L"f", kOld);
  HeldFile reader(dir / L"f", GENERIC_READ, FILE_SHARE_READ);
  ByteBuffer bytes;
  ASSERT_TRUE(ReadWholeFile(ToPath(dir / L"f"), bytes).IsOk());
  EXPECT_EQ(ToBytes(bytes), kOld);
}

// --- Saves -----------------------------------------------------------------

// Hidden and system files are saved like any other and keep what they
// were, also where the old file is kept as a backup first (which then holds
// the old bytes); a read-only file is refused and stays as it was.
TEST(SafeSave, KeepsTheFilesAttributesAndRefusesAReadOnlyFile) {
  const struct {
    const char* what;
    DWORD attributes;
    ErrorKind kind;
  } cases[] = {
      {"archive", FILE_ATTRIBUTE_ARCHIVE, ErrorKind::kNone},
      {"hidden", FILE_ATTRIBUTE_HIDDEN, ErrorKind::kNone},
      {"system", FILE_ATTRIBUTE_SYSTEM, ErrorKind::kNone},
      {"hidden and system", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, ErrorKind::kNone},
      {"read-only", FILE_ATTRIBUTE_READONLY, ErrorKind::kReadOnly},
      {"read-only and hidden", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN,
       ErrorKind::kReadOnly},
  };
  for (const auto& c : cases) {
    for (const bool backup : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (backup ? ", old file kept as f.bak" : ""));
      TempFolder dir;
      WriteBytes(dir / L"f", kOld);
      ASSERT_TRUE(SetFileAttributesW((dir / L"f").c_str(), c.attributes));
      const DWORD before = GetFileAttributesW((dir / L"f").c_str());
      ASSERT_EQ(before & c.attributes, c.attributes)
          << "the file system here does not keep this attribute";
      const Status status =
          SaveBytes(ToPath(dir / L"f"), {View(kMark), View(kBody)},
                    backup ? SaveOptions::KeepingOldAs(ToPath(dir / L"f.bak")) : SaveOptions());
      EXPECT_EQ(status.Kind(), c.kind) << status.Message();
      EXPECT_EQ(ReadBytes(dir / L"f"), status ? kMarkAndBody : kOld);
      EXPECT_EQ(GetFileAttributesW((dir / L"f").c_str()), before);
      const bool kept = backup && status;
      if (kept) {
        EXPECT_EQ(ReadBytes(dir / L"f.bak"), kOld);
      }
      EXPECT_EQ(dir.Names(), kept ? (std::vector<std::wstring>{L"f", L"f.bak"})
                                  : std::vector<std::wstring>{L"f"});
    }
  }
}

// A temporary file that another save still writes is held open to no one
// else: the clean-up leaves it.
TEST(SafeSave, LeavesTheTemporaryFileOfASaveThatStillRuns) {
  TempFolder dir;
  WriteBytes(dir / L"f", kOld);
  WriteBytes(dir / L"f.~0000000000000077.tmp", Bytes(10, 'w'));
  {
    HeldFile writing(dir / L"f.~0000000000000077.tmp", GENERIC_WRITE, 0);
    ASSERT_TRUE(SaveBytes(ToPath(dir / L"f"), {View(kBody)}).IsOk());
  }
  EXPECT_EQ(ReadBytes(dir / L"f"), kBody);
  EXPECT_EQ(dir.Names(), (std::vector<std::wstring>{L"f", L"f.~0000000000000077.tmp"}));
}

TEST(SafeSave, RefusesAFileAnotherProgramHoldsOpenInAnyWay) {
  const struct {
    const char* what;
    DWORD access, share;
  } holders[] = {
      {"a reader that shares everything", GENERIC_READ,
       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE},
      {"a reader that lets others read", GENERIC_READ, FILE_SHARE_READ},
      {"a writer", GENERIC_WRITE, FILE_SHARE_READ},
      {"an exclusive handle", GENERIC_READ | GENERIC_WRITE, 0},
  };
  for (const auto& h : holders) {
    TempFolder dir;
    WriteBytes(dir / L"f", kOld);
    {
      HeldFile held(dir / L"f", h.access, h.share);
      const Status status = SaveBytes(ToPath(dir / L"f"), {View(kMark), View(kBody)});
      EXPECT_EQ(status.Kind(), ErrorKind::kSharingViolation) << h.what << ": " << status.Message();
    }
    EXPECT_EQ(ReadBytes(dir / L"f"), kOld) << h.what;
    EXPECT_EQ(dir.Names(), std::vector<std::wstring>{L"f"}) << h.what;
  }
}

// --- The existence test ----------------------------------------------------

TEST(FileExists, HiddenAndHeldFilesExistBadNamesDoNot) {
  TempFolder dir;
  WriteBytes(dir / L"hidden", kOld);
  SetFileAttributesW((dir / L"hidden").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY);
  WriteBytes(dir / L"held", kOld);
  HeldFile held(dir / L"held", GENERIC_READ | GENERIC_WRITE, 0);
  const struct {
    const wchar_t* name;
    bool exists;
  } cases[] = {{L"hidden", true}, {L"held", true}, {L"bad|name", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(FileExists(ToPath(dir / c.name)), c.exists) << wintest::Narrow(c.name);
  }
}

// --- The executable's path -------------------------------------------------

TEST(ExecutablePath, IsTheFullPathOfThisProgram) {
  const Path path = ExecutablePath();
  // Stops the test before substr, which throws when its start lies beyond the end.
  ASSERT_GE(path.size(), 3u);
  EXPECT_EQ(path.substr(1, 2), u":\\");
  // Must match the file name this test program is built under.
  const std::u16string name = u"win32_files_tests.exe";
  // Keeps the unsigned subtraction below from wrapping round, and being strict, it demands
  // something before the name.
  ASSERT_GT(path.size(), name.size());
  std::u16string tail = path.substr(path.size() - name.size());
  // Windows ignores case in file names, so the path may be spelled in another case than the name
  // above.
  for (auto& c : tail)
    c = static_cast<char16_t>(std::towlower(c));
  EXPECT_EQ(tail, name);
  EXPECT_TRUE(FileExists(path));
}

TEST(ExecutablePath, ABufferTooSmallForThePathGrowsUntilItFits) {
  // A path beyond MAX_PATH cannot be started from, so the growth is shown
  // with first buffers shorter than this program's path.
  const Path whole = ExecutablePath();
  // The file name alone has 21 characters, so even 20 is too small. A path that was cut short
  // would be only the beginning of `whole` and fail the comparison.
  for (std::size_t first : {1u, 2u, 7u, 20u}) {
    EXPECT_EQ(ModulePath(nullptr, first), whole) << first;
  }
}

}  // namespace
}  // namespace dide::sys

// The Win32 file services on real files under Windows (Wine): the sharing
// modes of loads and saves, the attributes a save refuses, that a refused
// save leaves the file byte for byte as it was and no temporary file behind,
// and the existence test.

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
#include "tests/win32/WinTestSupport.h"
#include "util/Fingerprint.h"

namespace dide::sys {
namespace {

using wintest::Bytes;
using wintest::ReadBytes;
using wintest::TempFolder;
using wintest::WriteBytes;

Path ToPath(const std::wstring& path) {
  return Path(path.begin(), path.end());
}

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
  HeldFile(const std::wstring& path, DWORD access, DWORD share)
      : handle_(CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr)) {
    EXPECT_NE(handle_, INVALID_HANDLE_VALUE) << "error " << GetLastError();
  }
  ~HeldFile() {
    if (handle_ != INVALID_HANDLE_VALUE)
      CloseHandle(handle_);
  }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

 private:
  HANDLE handle_;
};

const Bytes kOld = {'o', 'l', 'd'};
const Bytes kMark = {0xEF, 0xBB, 0xBF};
const Bytes kBody = {'n', 'e', 'w', 0x0D, 0x0A};

// --- Loads -----------------------------------------------------------------

TEST(ReadWholeFile, ReadsEveryByte) {
  TempFolder dir;
  Bytes content;
  for (int i = 0; i < 70000; ++i)
    content.push_back(static_cast<unsigned char>(i * 7));
  WriteBytes(dir / L"f", content);
  ByteBuffer bytes;
  ASSERT_TRUE(ReadWholeFile(ToPath(dir / L"f"), bytes).IsOk());
  EXPECT_EQ(ToBytes(bytes), content);
}

TEST(ReadWholeFile, RefusalsNameTheirCause) {
  TempFolder dir;
  CreateDirectoryW((dir / L"folder").c_str(), nullptr);
  WriteBytes(dir / L"written", kOld);
  WriteBytes(dir / L"exclusive", kOld);
  HeldFile writer(dir / L"written", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
  HeldFile exclusive(dir / L"exclusive", GENERIC_READ, 0);
  const struct {
    const wchar_t* name;
    ErrorKind kind;
  } cases[] = {
      {L"missing", ErrorKind::kNotFound},
      {L"no-such-folder\\f", ErrorKind::kNotFound},
      {L"folder", ErrorKind::kIsFolder},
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

// The fingerprint of the whole file across the edges of the 1 MiB pieces it
// is read in, and the size; a file held without sharing still tells its size.
TEST(FingerprintFile, GivesTheFingerprintOfTheWholeFileAndItsSize) {
  TempFolder dir;
  for (const std::size_t size :
       {std::size_t{0}, std::size_t{1} << 20, (std::size_t{1} << 20) + 1}) {
    Bytes content(size);
    for (std::size_t i = 0; i < size; ++i)
      content[i] = static_cast<unsigned char>(i * 131 + i / 4096);
    WriteBytes(dir / L"f", content);
    std::uint64_t fingerprint = 0, read = 0, length = 0;
    ASSERT_TRUE(FingerprintFile(ToPath(dir / L"f"), fingerprint, read).IsOk()) << size;
    EXPECT_EQ(read, size);
    EXPECT_EQ(fingerprint, FingerprintOf(std::as_bytes(std::span(content.data(), size)))) << size;
    ASSERT_TRUE(FileSize(ToPath(dir / L"f"), length).IsOk());
    EXPECT_EQ(length, size);
  }
  CreateDirectoryW((dir / L"folder").c_str(), nullptr);
  std::uint64_t size = 0, fingerprint = 0;
  EXPECT_EQ(FileSize(ToPath(dir / L"missing"), size).Kind(), ErrorKind::kNotFound);
  EXPECT_EQ(FileSize(ToPath(dir / L"no-such-folder\\f"), size).Kind(), ErrorKind::kNotFound);
  EXPECT_EQ(FileSize(ToPath(dir / L"folder"), size).Kind(), ErrorKind::kIsFolder);
  WriteBytes(dir / L"exclusive", kOld);
  HeldFile exclusive(dir / L"exclusive", GENERIC_READ | GENERIC_WRITE, 0);
  ASSERT_TRUE(FileSize(ToPath(dir / L"exclusive"), size).IsOk());
  EXPECT_EQ(size, kOld.size());
  EXPECT_EQ(FingerprintFile(ToPath(dir / L"exclusive"), fingerprint, size).Kind(),
            ErrorKind::kSharingViolation);
}

TEST(ReadWholeFile, OthersMayGoOnReading) {
  TempFolder dir;
  WriteBytes(dir / L"f", kOld);
  HeldFile reader(dir / L"f", GENERIC_READ, FILE_SHARE_READ);
  ByteBuffer bytes;
  ASSERT_TRUE(ReadWholeFile(ToPath(dir / L"f"), bytes).IsOk());
  EXPECT_EQ(ToBytes(bytes), kOld);
}

// --- Saves -----------------------------------------------------------------

TEST(SaveFileSafely, CreatesAMissingFileWithMarkAndBody) {
  TempFolder dir;
  ASSERT_TRUE(SaveFileSafely(ToPath(dir / L"f"), View(kMark), View(kBody)).IsOk());
  EXPECT_EQ(ReadBytes(dir / L"f"), (Bytes{0xEF, 0xBB, 0xBF, 'n', 'e', 'w', 0x0D, 0x0A}));
  EXPECT_EQ(dir.Names(), std::vector<std::wstring>{L"f"});
}

TEST(SaveFileSafely, ReplacesAnExistingFileAndLeavesNothingElse) {
  TempFolder dir;
  WriteBytes(dir / L"f", Bytes(5000, 'x'));
  ASSERT_TRUE(SaveFileSafely(ToPath(dir / L"f"), {}, View(kBody)).IsOk());
  EXPECT_EQ(ReadBytes(dir / L"f"), kBody);
  ASSERT_TRUE(SaveFileSafely(ToPath(dir / L"f"), {}, {}).IsOk());
  EXPECT_EQ(ReadBytes(dir / L"f"), Bytes{});
  EXPECT_EQ(dir.Names(), std::vector<std::wstring>{L"f"});
}

// A save that was killed leaves its temporary file "<target>.~<16 hex
// digits>.tmp"; the next save removes every such file, and nothing else: not
// the temporary file another save is writing, not other names that merely
// look alike.
TEST(SaveFileSafely, RemovesTheTemporaryFilesThatKilledSavesLeft) {
  const wchar_t* const leftovers[] = {L"f.~0000000000000001.tmp", L"f.~ffffffffffffffff.tmp",
                                      L"f.~0123456789abcdef.tmp"};
  const wchar_t* const kept[] = {L"f.~.tmp",
                                 L"f.~123456789abcdef.tmp",
                                 L"f.tmp",
                                 L"g.~0000000000000001.tmp",
                                 L"ff.~0000000000000001.tmp",
                                 L"xf.~0000000000000001.tmp",
                                 L"f.~0000000000000001.tmpx",
                                 L"f.~000000000000000g.tmp",
                                 L"f.~0000000000000001.tmp.txt"};
  for (const bool target_exists : {true, false}) {
    SCOPED_TRACE(target_exists ? "the target exists" : "the target is missing");
    TempFolder dir;
    if (target_exists)
      WriteBytes(dir / L"f", kOld);
    for (const wchar_t* name : leftovers)
      WriteBytes(dir / name, Bytes(3000, 'k'));
    ASSERT_TRUE(
        SetFileAttributesW((dir / L"f.~0123456789abcdef.tmp").c_str(), FILE_ATTRIBUTE_ARCHIVE));
    for (const wchar_t* name : kept)
      WriteBytes(dir / name, kOld);
    WriteBytes(dir / L"f.~0000000000000077.tmp", Bytes(10, 'w'));
    ASSERT_TRUE(CreateDirectoryW((dir / L"f.~0000000000000005.tmp").c_str(), nullptr));

    std::vector<std::wstring> expected(std::begin(kept), std::end(kept));
    expected.insert(expected.end(), {L"f", L"f.~0000000000000005.tmp", L"f.~0000000000000077.tmp"});
    std::sort(expected.begin(), expected.end());
    {
      // Another save, still writing its temporary file.
      HeldFile writing(dir / L"f.~0000000000000077.tmp", GENERIC_WRITE, 0);
      ASSERT_TRUE(SaveFileSafely(ToPath(dir / L"f"), View(kMark), View(kBody)).IsOk());
    }
    EXPECT_EQ(ReadBytes(dir / L"f"), (Bytes{0xEF, 0xBB, 0xBF, 'n', 'e', 'w', 0x0D, 0x0A}));
    EXPECT_EQ(dir.Names(), expected);
    for (const wchar_t* name : kept)
      EXPECT_EQ(ReadBytes(dir / name), kOld) << wintest::Narrow(name);
  }
}

TEST(SaveFileSafely, KeepsTheTargetsArchiveAndIndexingAttributes) {
  TempFolder dir;
  WriteBytes(dir / L"f", kOld);
  ASSERT_TRUE(SetFileAttributesW((dir / L"f").c_str(), FILE_ATTRIBUTE_NOT_CONTENT_INDEXED));
  const DWORD before = GetFileAttributesW((dir / L"f").c_str());
  ASSERT_TRUE(SaveFileSafely(ToPath(dir / L"f"), {}, View(kBody)).IsOk());
  EXPECT_EQ(GetFileAttributesW((dir / L"f").c_str()), before);
}

TEST(SaveFileSafely, RefusesWhatTheSystemsSaveRefusesAndKeepsTheFile) {
  const struct {
    const char* what;
    DWORD attributes;
    ErrorKind kind;
  } cases[] = {
      {"read-only", FILE_ATTRIBUTE_READONLY, ErrorKind::kReadOnly},
      {"hidden", FILE_ATTRIBUTE_HIDDEN, ErrorKind::kAccessDenied},
      {"system", FILE_ATTRIBUTE_SYSTEM, ErrorKind::kAccessDenied},
      {"hidden and system", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM,
       ErrorKind::kAccessDenied},
  };
  for (const auto& c : cases) {
    TempFolder dir;
    WriteBytes(dir / L"f", kOld);
    ASSERT_TRUE(SetFileAttributesW((dir / L"f").c_str(), c.attributes)) << c.what;
    ASSERT_EQ(GetFileAttributesW((dir / L"f").c_str()) & c.attributes, c.attributes)
        << c.what << ": the file system here does not keep this attribute";
    const Status status = SaveFileSafely(ToPath(dir / L"f"), View(kMark), View(kBody));
    EXPECT_EQ(status.Kind(), c.kind) << c.what << ": " << status.Message();
    EXPECT_EQ(ReadBytes(dir / L"f"), kOld) << c.what;
    EXPECT_EQ(dir.Names(), std::vector<std::wstring>{L"f"}) << c.what;
  }
}

TEST(SaveFileSafely, RefusesAFolder) {
  TempFolder dir;
  CreateDirectoryW((dir / L"f").c_str(), nullptr);
  EXPECT_EQ(SaveFileSafely(ToPath(dir / L"f"), View(kMark), View(kBody)).Kind(),
            ErrorKind::kIsFolder);
  EXPECT_EQ(GetFileAttributesW((dir / L"f").c_str()) & FILE_ATTRIBUTE_DIRECTORY,
            static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_EQ(dir.Names(), std::vector<std::wstring>{L"f"});
}

TEST(SaveFileSafely, RefusesAFolderOnThePathThatIsMissing) {
  TempFolder dir;
  EXPECT_EQ(SaveFileSafely(ToPath(dir / L"none\\f"), {}, View(kBody)).Kind(), ErrorKind::kNotFound);
}

TEST(SaveFileSafely, RefusesAFileAnotherProgramHoldsOpenInAnyWay) {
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
      const Status status = SaveFileSafely(ToPath(dir / L"f"), View(kMark), View(kBody));
      EXPECT_EQ(status.Kind(), ErrorKind::kSharingViolation) << h.what << ": " << status.Message();
    }
    EXPECT_EQ(ReadBytes(dir / L"f"), kOld) << h.what;
    EXPECT_EQ(dir.Names(), std::vector<std::wstring>{L"f"}) << h.what;
  }
}

// --- The existence test, deletion and renaming -------------------------------

TEST(FileExists, FilesExistFoldersAndMissingPathsDoNot) {
  TempFolder dir;
  WriteBytes(dir / L"file", kOld);
  WriteBytes(dir / L"hidden", kOld);
  SetFileAttributesW((dir / L"hidden").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY);
  WriteBytes(dir / L"held", kOld);
  HeldFile held(dir / L"held", GENERIC_READ | GENERIC_WRITE, 0);
  CreateDirectoryW((dir / L"folder").c_str(), nullptr);
  const struct {
    const wchar_t* name;
    bool exists;
  } cases[] = {
      {L"file", true},     {L"hidden", true},         {L"held", true},         {L"folder", false},
      {L"missing", false}, {L"missing\\file", false}, {L"file\\below", false}, {L"bad|name", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileExists(ToPath(dir / c.name)), c.exists) << wintest::Narrow(c.name);
  }
}

TEST(PathIsTaken, AnythingAtThePathTakesIt) {
  TempFolder dir;
  WriteBytes(dir / L"file", kOld);
  CreateDirectoryW((dir / L"folder").c_str(), nullptr);
  EXPECT_TRUE(PathIsTaken(ToPath(dir / L"file")));
  EXPECT_TRUE(PathIsTaken(ToPath(dir / L"folder")));
  EXPECT_FALSE(PathIsTaken(ToPath(dir / L"missing")));
}

TEST(RemoveFile, DeletesAFileButNotAFolder) {
  TempFolder dir;
  WriteBytes(dir / L"file", kOld);
  CreateDirectoryW((dir / L"folder").c_str(), nullptr);
  EXPECT_TRUE(RemoveFile(ToPath(dir / L"file")).IsOk());
  EXPECT_FALSE(wintest::Exists(dir / L"file"));
  EXPECT_EQ(RemoveFile(ToPath(dir / L"folder")).Kind(), ErrorKind::kIsFolder);
  EXPECT_TRUE(wintest::Exists(dir / L"folder"));
  EXPECT_EQ(RemoveFile(ToPath(dir / L"missing")).Kind(), ErrorKind::kNotFound);
}

TEST(RenameWithoutReplacing, MovesOnlyToAFreeName) {
  TempFolder dir;
  WriteBytes(dir / L"a", {'a'});
  WriteBytes(dir / L"b", {'b'});
  EXPECT_FALSE(RenameWithoutReplacing(ToPath(dir / L"a"), ToPath(dir / L"b")).IsOk());
  EXPECT_EQ(ReadBytes(dir / L"a"), Bytes{'a'});
  EXPECT_EQ(ReadBytes(dir / L"b"), Bytes{'b'});
  EXPECT_TRUE(RenameWithoutReplacing(ToPath(dir / L"a"), ToPath(dir / L"c")).IsOk());
  EXPECT_FALSE(wintest::Exists(dir / L"a"));
  EXPECT_EQ(ReadBytes(dir / L"c"), Bytes{'a'});
}

// --- The executable's path -------------------------------------------------

TEST(ExecutablePath, IsTheFullPathOfThisProgram) {
  const Path path = ExecutablePath();
  ASSERT_GE(path.size(), 3u);
  EXPECT_EQ(path.substr(1, 2), u":\\");
  const std::u16string name = u"win32_files_tests.exe";
  ASSERT_GT(path.size(), name.size());
  std::u16string tail = path.substr(path.size() - name.size());
  for (auto& c : tail)
    c = static_cast<char16_t>(std::towlower(c));
  EXPECT_EQ(tail, name);
  EXPECT_TRUE(FileExists(path));
}

TEST(ExecutablePath, ABufferTooSmallForThePathGrowsUntilItFits) {
  // A path beyond MAX_PATH cannot be started from, so the growth is shown
  // with first buffers shorter than this program's path.
  const Path whole = ExecutablePath();
  for (std::size_t first : {1u, 2u, 7u, 20u}) {
    EXPECT_EQ(ModulePath(nullptr, first), whole) << first;
  }
}

}  // namespace
}  // namespace dide::sys

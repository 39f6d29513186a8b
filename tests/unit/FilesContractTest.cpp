// The file services' contract on real files, the same on every system (this
// suite runs on Linux and under Wine): loads, fingerprints, the crash-safe
// save with its temporary files, in-place writes and their completion, and
// the existence test. Each system's own cases (locks and permissions,
// sharing modes and attributes) are in its own suite.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "sys/Files.h"
#include "sys/SafeSave.h"
#include "tests/support/ReadWholeFile.h"
#include "tests/unit/SaveBytes.h"
#include "tests/unit/TempDir.h"
#include "util/Fingerprint.h"

namespace dide::sys {
namespace {

using test::ReadWholeFile;

using test::Bytes;
using test::IsSaveFileOf;
using test::ListFolder;
using test::ReadBytes;
using test::SaveBytes;
using test::TempDir;
using test::ToPath;
using test::View;
using test::WriteBytes;
using Names = std::vector<std::string>;

namespace fs = std::filesystem;

Bytes ToBytes(const ByteBuffer& buffer) {
  const auto* data = reinterpret_cast<const unsigned char*>(buffer.Data());
  return Bytes(data, data + buffer.Size());
}

// The names in the folder other than `known`.
Names OthersIn(const fs::path& folder, const Names& known) {
  Names others;
  for (const std::string& name : ListFolder(folder)) {
    if (std::find(known.begin(), known.end(), name) == known.end())
      others.push_back(name);
  }
  return others;
}

const Bytes kOld = {'o', 'l', 'd'};
const Bytes kNew = {'n', 'e', 'w', 0x0D, 0x0A};
const Bytes kMark = {0xEF, 0xBB, 0xBF};

TEST(FileReader, ReadsEveryByteAndRefusesWhatIsNoFile) {
  TempDir dir;
  Bytes content(100000);
  for (std::size_t i = 0; i < content.size(); ++i)
    content[i] = static_cast<unsigned char>(i * 7);
  WriteBytes(dir / "f", content);
  ByteBuffer bytes;
  ASSERT_TRUE(ReadWholeFile(ToPath(dir / "f"), bytes).IsOk());
  EXPECT_EQ(ToBytes(bytes), content);

  fs::create_directory(dir / "folder");
  const struct {
    const char* name;
    ErrorKind kind;
  } cases[] = {
      {"missing", ErrorKind::kNotFound},
      {"folder", ErrorKind::kIsFolder},
      {"missing/below", ErrorKind::kNotFound},
  };
  for (const auto& c : cases) {
    ByteBuffer untouched(3);
    EXPECT_EQ(ReadWholeFile(ToPath(dir / c.name), untouched).Kind(), c.kind) << c.name;
    EXPECT_EQ(untouched.Size(), 3u) << "a failed load leaves the buffer alone";
  }
}

// The file is read in pieces of 1 MiB: sizes at and around a piece's edge
// give the fingerprint of the whole.
TEST(FingerprintFile, GivesTheFingerprintOfTheWholeFileAndItsSize) {
  TempDir dir;
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{1} << 20,
                                 (std::size_t{1} << 20) + 1, (std::size_t{3} << 20) - 1}) {
    Bytes content(size);
    for (std::size_t i = 0; i < size; ++i)
      content[i] = static_cast<unsigned char>(i * 131 + i / 4096);
    WriteBytes(dir / "f", content);
    std::uint64_t fingerprint = 0, read = 0, length = 0;
    ASSERT_TRUE(FingerprintFile(ToPath(dir / "f"), fingerprint, read).IsOk()) << size;
    EXPECT_EQ(read, size);
    EXPECT_EQ(fingerprint, FingerprintOf(std::as_bytes(std::span(content.data(), size)))) << size;
    ASSERT_TRUE(FileSize(ToPath(dir / "f"), length).IsOk());
    EXPECT_EQ(length, size);
  }
  fs::create_directory(dir / "folder");
  std::uint64_t size = 0;
  EXPECT_EQ(FileSize(ToPath(dir / "missing"), size).Kind(), ErrorKind::kNotFound);
  EXPECT_EQ(FileSize(ToPath(dir / "missing/below"), size).Kind(), ErrorKind::kNotFound);
  EXPECT_EQ(FileSize(ToPath(dir / "folder"), size).Kind(), ErrorKind::kIsFolder);
}

TEST(SafeSave, CreatesAndReplacesAndLeavesNothingElse) {
  TempDir dir;
  ASSERT_TRUE(SaveBytes(ToPath(dir / "f"), {View(kMark), View(kOld)}).IsOk());
  EXPECT_EQ(ReadBytes(dir / "f"), (Bytes{0xEF, 0xBB, 0xBF, 'o', 'l', 'd'}));
  ASSERT_TRUE(SaveBytes(ToPath(dir / "f"), {View(kNew)}).IsOk());
  EXPECT_EQ(ReadBytes(dir / "f"), kNew);
  ASSERT_TRUE(SaveBytes(ToPath(dir / "f"), {}).IsOk());
  EXPECT_EQ(ReadBytes(dir / "f"), Bytes{});
  EXPECT_EQ(ListFolder(dir.Path()), Names{"f"});
}

// While a save is open its content waits in one new file of a name no one
// can guess; given up, the save leaves the target and nothing else; the next
// save's file has another name.
TEST(SafeSave, WritesANewTemporaryFileAndAnUncommittedSaveLeavesNoTrace) {
  for (const bool exists : {true, false}) {
    SCOPED_TRACE(exists ? "the target exists" : "the target is missing");
    TempDir dir;
    if (exists)
      WriteBytes(dir / "f", kOld);
    std::string first;
    for (int save_number = 0; save_number < 2; ++save_number) {
      {
        SafeSave save(ToPath(dir / "f"));
        ASSERT_TRUE(save.Open().IsOk());
        ASSERT_TRUE(save.Append(View(kNew)).IsOk());
        const Names others = OthersIn(dir.Path(), {"f"});
        ASSERT_EQ(others.size(), 1u);
        EXPECT_TRUE(IsSaveFileOf(others[0], "f")) << others[0];
        EXPECT_NE(others[0], first);
        first = others[0];
      }
      EXPECT_EQ(ListFolder(dir.Path()), exists ? Names{"f"} : Names{});
      if (exists) {
        EXPECT_EQ(ReadBytes(dir / "f"), kOld);
      }
    }
  }
}

TEST(SafeSave, RefusalsLeaveEverythingAsItWas) {
  TempDir dir;
  fs::create_directory(dir / "folder");
  WriteBytes(dir / "folder" / "inside", kOld);
  WriteBytes(dir / "readonly", kOld);
  fs::permissions(dir / "readonly",
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  const struct {
    const char* name;
    ErrorKind kind;
  } cases[] = {
      {"folder", ErrorKind::kIsFolder},
      {"readonly", ErrorKind::kReadOnly},
      {"nofolder/f", ErrorKind::kNotFound},
  };
  for (const auto& c : cases) {
    SafeSave save(ToPath(dir / c.name));
    EXPECT_EQ(save.Open().Kind(), c.kind) << c.name;
    EXPECT_FALSE(save.Append(View(kNew)).IsOk()) << c.name;
    EXPECT_FALSE(save.Commit().IsOk()) << c.name;
  }
  EXPECT_EQ(ReadBytes(dir / "readonly"), kOld);
  EXPECT_EQ(ReadBytes(dir / "folder" / "inside"), kOld);
  EXPECT_EQ(ListFolder(dir.Path()), (Names{"folder", "readonly"}));
}

// A killed save leaves its temporary file; the next save removes every such
// file of its target, and nothing that merely looks alike.
TEST(SafeSave, RemovesTheTemporaryFilesKilledSavesLeftAndNothingElse) {
  const Names leftovers = {"f.~0000000000000001.tmp", "f.~ffffffffffffffff.tmp",
                           "f.~0123456789abcdef.tmp"};
  const Names kept = {"f.~.tmp",
                      "f.~123456789abcdef.tmp",
                      "f.~000000000000000g.tmp",
                      "f.tmp",
                      "g.~0000000000000001.tmp",
                      "ff.~0000000000000001.tmp",
                      "xf.~0000000000000001.tmp",
                      "f.~0000000000000001.tmpx",
                      "f.~0000000000000001.tmp.txt"};
  for (const bool exists : {true, false}) {
    SCOPED_TRACE(exists ? "the target exists" : "the target is missing");
    TempDir dir;
    if (exists)
      WriteBytes(dir / "f", kOld);
    for (const std::string& name : leftovers)
      WriteBytes(dir / name, Bytes(3000, 'k'));
    for (const std::string& name : kept)
      WriteBytes(dir / name, kOld);
    fs::create_directory(dir / "f.~0000000000000005.tmp");
    ASSERT_TRUE(SaveBytes(ToPath(dir / "f"), {View(kMark), View(kNew)}).IsOk());
    Names expected = kept;
    expected.insert(expected.end(), {"f", "f.~0000000000000005.tmp"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ListFolder(dir.Path()), expected);
    for (const std::string& name : kept)
      EXPECT_EQ(ReadBytes(dir / name), kOld) << name;
  }
}

// A file with another hard link keeps its identity: both names show the new
// text, and nothing is left beside them.
TEST(SafeSave, AHardLinkedFileIsWrittenInPlace) {
  TempDir dir;
  fs::create_directory(dir / "elsewhere");
  WriteBytes(dir / "f", Bytes(5000, 'o'));
  fs::create_hard_link(dir / "f", dir / "elsewhere" / "g");
  for (const Bytes& text : {kNew, Bytes(9000, 'n'), Bytes{}}) {
    ASSERT_TRUE(SaveBytes(ToPath(dir / "f"), {View(text)}).IsOk());
    EXPECT_EQ(ReadBytes(dir / "f"), text);
    EXPECT_EQ(ReadBytes(dir / "elsewhere" / "g"), text);
#ifndef _WIN32  // the C library under Windows counts one link for every file
    EXPECT_EQ(fs::hard_link_count(dir / "f"), 2u);
#endif
    EXPECT_EQ(ListFolder(dir.Path()), (Names{"elsewhere", "f"}));
    EXPECT_EQ(ListFolder(dir / "elsewhere"), Names{"g"});
  }
}

// A save that must make a new file: it does where the name is free, and
// where anything is there when it opens or when it commits it fails, with
// that file as it was and nothing left of the save.
TEST(SafeSave, ANewFileOnlySaveTakesOnlyAFreeName) {
  const SaveOptions new_file = SaveOptions::NewFileOnly();
  TempDir dir;
  ASSERT_TRUE(SaveBytes(ToPath(dir / "f.bak"), {View(kNew)}, new_file).IsOk());
  EXPECT_EQ(ReadBytes(dir / "f.bak"), kNew);
  EXPECT_EQ(SaveBytes(ToPath(dir / "f.bak"), {View(kOld)}, new_file).Kind(), ErrorKind::kExists);
  EXPECT_EQ(ReadBytes(dir / "f.bak"), kNew);

  SafeSave save(ToPath(dir / "f.bak.1"), new_file);
  ASSERT_TRUE(save.Open().IsOk());
  ASSERT_TRUE(save.Append(View(Bytes(70000, 'n'))).IsOk());
  WriteBytes(dir / "f.bak.1", kOld);  // taken meanwhile
  EXPECT_EQ(save.Commit().Kind(), ErrorKind::kExists);
  EXPECT_EQ(ReadBytes(dir / "f.bak.1"), kOld);
  EXPECT_EQ(ListFolder(dir.Path()), (Names{"f.bak", "f.bak.1"}));
}

// Keeping the old file under a backup name: the target gets the new text,
// the backup the old bytes, also for a file with another hard link (which
// then shows the new text too). A backup name taken before the save commits
// fails it with the target untouched; a missing target has nothing to keep.
TEST(SafeSave, KeepingTheOldFileLeavesItWholeUnderTheBackupName) {
  const Bytes old(30000, 'o');
  const Bytes text(20000, 'n');
  for (const bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "hard-linked" : "one link");
    TempDir dir;
    WriteBytes(dir / "f", old);
    if (linked)
      fs::create_hard_link(dir / "f", dir / "g");
    const Names others = linked ? Names{"g"} : Names{};
    const SaveOptions keep = SaveOptions::KeepingOldAs(ToPath(dir / "f.bak"));
    ASSERT_TRUE(SaveBytes(ToPath(dir / "f"), {View(text)}, keep).IsOk());
    EXPECT_EQ(ReadBytes(dir / "f"), text);
    EXPECT_EQ(ReadBytes(dir / "f.bak"), old);
    if (linked) {
      EXPECT_EQ(ReadBytes(dir / "g"), text);
    }
    EXPECT_EQ(OthersIn(dir.Path(), {"f", "f.bak"}), others);

    SafeSave save(ToPath(dir / "f"), keep);
    ASSERT_TRUE(save.Open().IsOk());
    ASSERT_TRUE(save.Append(View(kNew)).IsOk());
    fs::remove(dir / "f.bak");
    WriteBytes(dir / "f.bak", kOld);  // taken meanwhile
    EXPECT_EQ(save.Commit().Kind(), ErrorKind::kExists);
    EXPECT_EQ(ReadBytes(dir / "f"), text);
    EXPECT_EQ(ReadBytes(dir / "f.bak"), kOld);
    EXPECT_EQ(OthersIn(dir.Path(), {"f", "f.bak"}), others);
  }
  TempDir dir;
  ASSERT_TRUE(
      SaveBytes(ToPath(dir / "f"), {View(kNew)}, SaveOptions::KeepingOldAs(ToPath(dir / "f.bak")))
          .IsOk());
  EXPECT_EQ(ListFolder(dir.Path()), Names{"f"});
}

// An in-place write killed after the whole new text was kept beside the
// target: the next load puts that text in place, and the next save does too
// before its own work. Names that only look like it are left alone.
TEST(FinishInterruptedSave, TheNextLoadOrSavePutsTheWholeNewTextInPlace) {
  const Bytes whole(70000, 'w');
  const Bytes cut = [&] {
    Bytes bytes(whole.begin(), whole.begin() + 30000);
    bytes.insert(bytes.end(), 1000, 'o');
    return bytes;
  }();
  for (const bool by_load : {true, false}) {
    SCOPED_TRACE(by_load ? "load" : "save");
    TempDir dir;
    WriteBytes(dir / "f", cut);
    fs::create_hard_link(dir / "f", dir / "g");
    WriteBytes(dir / "f.~00000000000000aa.new", whole);
    WriteBytes(dir / "f.~00000000000000zz.new", kOld);
    WriteBytes(dir / "f.~00000000000000aa.old", kOld);
    if (by_load) {
      ByteBuffer bytes;
      ASSERT_TRUE(ReadWholeFile(ToPath(dir / "g"), bytes).IsOk());
      EXPECT_EQ(ToBytes(bytes), cut) << "the other name has no text kept beside it";
      ASSERT_TRUE(ReadWholeFile(ToPath(dir / "f"), bytes).IsOk());
      EXPECT_EQ(ToBytes(bytes), whole);
    } else {
      // Opened and given up: the save's first step alone did it.
      SafeSave save(ToPath(dir / "f"));
      ASSERT_TRUE(save.Open().IsOk());
    }
    EXPECT_EQ(ReadBytes(dir / "f"), whole);
    EXPECT_EQ(ReadBytes(dir / "g"), whole);
    EXPECT_EQ(ListFolder(dir.Path()),
              (Names{"f", "f.~00000000000000aa.old", "f.~00000000000000zz.new", "g"}));
  }
}

TEST(FileExists, FilesExistFoldersAndMissingPathsDoNot) {
  TempDir dir;
  WriteBytes(dir / "file", kOld);
  fs::create_directory(dir / "folder");
  const struct {
    const char* name;
    bool exists;
  } cases[] = {
      {"file", true},          {"folder", false},     {"missing", false},
      {"missing/file", false}, {"file/below", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FileExists(ToPath(dir / c.name)), c.exists) << c.name;
}

TEST(Files, RemoveRenameAndTaken) {
  TempDir dir;
  WriteBytes(dir / "a", kOld);
  WriteBytes(dir / "b", kNew);
  fs::create_directory(dir / "folder");
  EXPECT_TRUE(PathIsTaken(ToPath(dir / "a")));
  EXPECT_TRUE(PathIsTaken(ToPath(dir / "folder")));
  EXPECT_FALSE(PathIsTaken(ToPath(dir / "none")));

  EXPECT_FALSE(RenameWithoutReplacing(ToPath(dir / "a"), ToPath(dir / "b")).IsOk());
  EXPECT_EQ(ReadBytes(dir / "a"), kOld);
  EXPECT_EQ(ReadBytes(dir / "b"), kNew);
  EXPECT_TRUE(RenameWithoutReplacing(ToPath(dir / "a"), ToPath(dir / "c")).IsOk());
  EXPECT_EQ(ReadBytes(dir / "c"), kOld);
  EXPECT_FALSE(PathIsTaken(ToPath(dir / "a")));

  EXPECT_TRUE(RemoveFile(ToPath(dir / "c")).IsOk());
  EXPECT_EQ(RemoveFile(ToPath(dir / "c")).Kind(), ErrorKind::kNotFound);
  EXPECT_FALSE(RemoveFile(ToPath(dir / "folder")).IsOk());
  EXPECT_TRUE(fs::is_directory(dir / "folder"));
}

}  // namespace
}  // namespace dide::sys

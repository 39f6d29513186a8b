// The crash-safe save: the new content goes to a temporary file beside the
// target, is flushed to the disk, and only then takes the target's place in
// one step. A crash, a kill or a full disk at any moment leaves the old file
// or the new one, never a cut one.
#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>

#include "sys/Files.h"
#include "sys/win32/LastError.h"
#include "sys/win32/UniqueHandle.h"
#include "sys/win32/Wide.h"

namespace dide::sys {
namespace {

// The attributes a replaced file keeps. Read-only, hidden and system files
// are never replaced, so none of those three is ever carried over.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_OFFLINE;

// A save refuses a target that the system's own save would refuse: a folder,
// a read-only file, and (as CreateFileW does for CREATE_ALWAYS) a hidden or
// system file.
Status CheckTargetAttributes(DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_DIRECTORY)
    return Status(ErrorKind::kIsFolder, ERROR_ACCESS_DENIED);
  if (attributes & FILE_ATTRIBUTE_READONLY)
    return Status(ErrorKind::kReadOnly, ERROR_ACCESS_DENIED);
  if (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) {
    return Status(ErrorKind::kAccessDenied, ERROR_ACCESS_DENIED);
  }
  return Status::Ok();
}

// The file a symbolic link leads to, so that the link stays a link and its
// destination gets the new content. Empty when the link leads nowhere.
Path LinkDestination(const Path& link) {
  UniqueHandle file(CreateFileW(AsWide(link), 0,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file)
    return {};
  Path destination(MAX_PATH, u'\0');
  for (;;) {
    const DWORD length = GetFinalPathNameByHandleW(file.Get(), AsWide(destination.data()),
                                                   static_cast<DWORD>(destination.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0)
      return {};
    if (length < destination.size()) {
      destination.resize(length);
      return destination;
    }
    destination.resize(length + 1);  // the length asked for includes the terminator
  }
}

// A temporary file is named after its target: "<target>.~<digits>.tmp".
constexpr char16_t kTemporaryInfix[] = u".~";
constexpr char16_t kTemporaryExtension[] = u".tmp";

// Creates a new, empty file beside `target` for writing, open to no one
// else; its name is `target` followed by a suffix that no other file there
// has.
UniqueHandle CreateTemporaryBeside(const Path& target, Path& temporary) {
  const auto stamp = static_cast<std::uint64_t>(GetTickCount64()) ^
                     (static_cast<std::uint64_t>(GetCurrentProcessId()) << 32);
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const std::string digits = std::to_string(stamp + attempt);
    const Path suffix = kTemporaryInfix + Path(digits.begin(), digits.end()) + kTemporaryExtension;
    temporary = target + suffix;
    UniqueHandle file(CreateFileW(AsWide(temporary), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file || (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)) {
      return file;
    }
  }
  return UniqueHandle();
}

// Whether `name` is one that CreateTemporaryBeside gives beside a file named
// `target_name`.
bool IsTemporaryName(std::u16string_view name, std::u16string_view target_name) {
  const std::u16string_view infix = kTemporaryInfix;
  const std::u16string_view extension = kTemporaryExtension;
  if (name.size() <= target_name.size() + infix.size() + extension.size() ||
      name.substr(0, target_name.size()) != target_name ||
      name.substr(target_name.size(), infix.size()) != infix ||
      name.substr(name.size() - extension.size()) != extension) {
    return false;
  }
  const std::u16string_view digits =
      name.substr(target_name.size() + infix.size(),
                  name.size() - target_name.size() - infix.size() - extension.size());
  return std::all_of(digits.begin(), digits.end(),
                     [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

// A save that was killed, or whose machine went down, leaves its temporary
// file behind under a name that no later save picks again. Once a save has
// put its text in place, such a file holds nothing that is still needed, and
// it is removed. Another save of the same file that is writing its temporary
// file meanwhile holds it open to no one else, so it cannot be removed then;
// one caught in the moment between closing that file and replacing the
// target fails, and the target keeps the text just saved.
void RemoveLeftoverTemporaries(const Path& target) {
  std::size_t name_start = target.size();
  while (name_start > 0 && !IsPathDelimiter(target[name_start - 1]))
    --name_start;
  const Path folder = target.substr(0, name_start);
  const std::u16string_view target_name = std::u16string_view(target).substr(name_start);

  const Path pattern = target + kTemporaryInfix + u"*" + kTemporaryExtension;
  WIN32_FIND_DATAW found;
  HANDLE search =
      FindFirstFileExW(AsWide(pattern), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE)
    return;
  do {
    const std::u16string_view name = FromWide(found.cFileName);
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && IsTemporaryName(name, target_name))
      DeleteFileW(AsWide(folder + Path(name)));
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

// Writes all of `bytes`; WriteFile counts in DWORD, so a very large text is
// written in pieces.
bool WriteAll(HANDLE file, std::span<const std::byte> bytes) {
  constexpr std::size_t kLargestWrite = 0x40000000;
  while (!bytes.empty()) {
    const DWORD request = static_cast<DWORD>(std::min(bytes.size(), kLargestWrite));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), request, &written, nullptr))
      return false;
    if (written == 0) {
      SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    bytes = bytes.subspan(written);
  }
  return true;
}

// The temporary file as the content's maker sees it: each piece is written
// at once, so that only the piece in hand is ever held in memory.
class TemporaryFileSink final : public ContentSink {
 public:
  explicit TemporaryFileSink(HANDLE file) : file_(file) {}

  Status Append(std::span<const std::byte> bytes) override {
    if (!WriteAll(file_, bytes))
      return StatusFromError(GetLastError());
    return Status::Ok();
  }

  Status Restart() override {
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(file_, start, nullptr, FILE_BEGIN) || !SetEndOfFile(file_))
      return StatusFromError(GetLastError());
    return Status::Ok();
  }

 private:
  HANDLE file_;
};

// Puts the flushed temporary file in the target's place with one rename,
// which replaces the target at once. ReplaceFileW is not used: it takes two
// steps (the old file moved away, then the new one moved in), and a save
// ended between them leaves no file under the target's name at all. The
// attributes worth keeping are given to the temporary file beforehand.
Status MoveIntoPlace(const Path& temporary, const Path& target) {
  if (MoveFileExW(AsWide(temporary), AsWide(target),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return Status::Ok();
  }
  return StatusFromError(GetLastError());
}

}  // namespace

Status SaveFileSafely(const Path& path, const ContentMaker& make) {
  Path target = path;
  DWORD attributes = GetFileAttributesW(AsWide(target));
  const bool target_exists = attributes != INVALID_FILE_ATTRIBUTES;
  if (!target_exists) {
    if (GetLastError() != ERROR_FILE_NOT_FOUND)
      return LastErrorFor(target);
  } else {
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      target = LinkDestination(path);
      if (target.empty())
        return Status(ErrorKind::kNotFound, ERROR_FILE_NOT_FOUND);
      attributes = GetFileAttributesW(AsWide(target));
      if (attributes == INVALID_FILE_ATTRIBUTES)
        return LastErrorFor(target);
    }
    if (Status refused = CheckTargetAttributes(attributes); !refused)
      return refused;
  }

  // Hold the target as the save opens it, for reading and writing and open to
  // no one else, while the new content is written: this fails before anything
  // is written when the user may not write the file or another program has it
  // open, and keeps others out until the temporary file is complete.
  UniqueHandle held;
  if (target_exists) {
    held = UniqueHandle(CreateFileW(AsWide(target), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!held)
      return LastErrorFor(target);
  }

  Path temporary;
  UniqueHandle file = CreateTemporaryBeside(target, temporary);
  if (!file)
    return StatusFromError(GetLastError());
  auto fail_with = [&](Status status) {
    file.Close();
    DeleteFileW(AsWide(temporary));
    return status;
  };
  auto fail = [&](DWORD error) { return fail_with(StatusFromError(error)); };
  TemporaryFileSink sink(file.Get());
  Status made;
  try {
    made = make(sink);
  } catch (const std::bad_alloc&) {
    made = Status(ErrorKind::kOutOfMemory, ERROR_NOT_ENOUGH_MEMORY);
  } catch (...) {
    (void)fail_with(Status::Ok());
    throw;
  }
  if (!made)
    return fail_with(made);
  if (!FlushFileBuffers(file.Get()))
    return fail(GetLastError());
  if (!file.Close())
    return fail(GetLastError());
  if (target_exists) {
    const DWORD kept = attributes & kKeptAttributes;
    if (!SetFileAttributesW(AsWide(temporary), kept ? kept : FILE_ATTRIBUTE_NORMAL)) {
      return fail(GetLastError());
    }
  }

  held.Close();
  if (Status moved = MoveIntoPlace(temporary, target); !moved) {
    DeleteFileW(AsWide(temporary));
    return moved;
  }
  RemoveLeftoverTemporaries(target);
  return Status::Ok();
}

}  // namespace dide::sys

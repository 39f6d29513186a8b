// The crash-safe save, the same on every system. The new content goes to a
// new temporary file, private to the user, under a name new for every save
// that cannot be guessed, so nothing another user placed there is written.
//
// Usually the temporary file sits beside the target, is flushed, given what
// the old file was, and takes the target's place in one rename.
//
// A file with other hard links, or one reached through a symbolic link whose
// folder may not be written, must keep its identity: it is written in place.
// Once the temporary file is flushed whole it is renamed to "...new" (and the
// folder flushed): from then on a file of that name is the whole new text.
// Then its bytes are copied over the target, the target is flushed, and the
// "...new" file is removed. A kill at any moment leaves:
//   - before the rename: the target's old bytes, and a temporary file that
//     the next save removes;
//   - after it: the whole new text in "...new", and the target old, partly
//     written or new; the next load or save of the target copies it over the
//     target again and removes it, so the target holds the new text.
//
// A save that keeps the old file under a backup name links the held old
// file to that name first (without replacing anything), then renames the
// new file over the target: the old bytes are whole in the target until the
// rename and under the backup name from the link on. Where no link can be
// made, or the target is written in place, the backup is a copy of the old
// bytes, made whole under a temporary name before it takes its name; where
// the old file cannot be read either, it is renamed to the backup name, and
// a kill before the new file's rename leaves no file at the target but the
// old bytes under the backup name.

#include "sys/SafeSave.h"

#include <chrono>
#include <memory>
#include <new>
#include <random>
#include <string_view>
#include <utility>

#include "sys/Files.h"
#include "sys/SaveSteps.h"

namespace dide::sys {
namespace {

// The files a save makes are named after its target:
// "<target>.~<16 hex digits>.tmp" while it is written, "...new" once it is
// the whole new text of a file written in place.
constexpr std::u16string_view kInfix = u".~";
constexpr std::u16string_view kTemporary = u".tmp";
constexpr std::u16string_view kWholeNew = u".new";
constexpr std::size_t kDigits = 16;

constexpr std::uint64_t kWriteBackStep = std::uint64_t{8} << 20;
constexpr std::size_t kCopyPiece = std::size_t{1} << 20;

Path SaveFileName(std::u16string_view target_name, std::uint64_t random,
                  std::u16string_view extension) {
  Path name(target_name);
  name += kInfix;
  for (int shift = 60; shift >= 0; shift -= 4)
    name += u"0123456789abcdef"[(random >> shift) & 0xF];
  name += extension;
  return name;
}

// Whether `name` is one SaveFileName gives for `target_name` and `extension`.
bool IsSaveFileName(std::u16string_view name, std::u16string_view target_name,
                    std::u16string_view extension) {
  if (name.size() != target_name.size() + kInfix.size() + kDigits + extension.size() ||
      !name.starts_with(target_name) || name.substr(target_name.size(), kInfix.size()) != kInfix ||
      !name.ends_with(extension)) {
    return false;
  }
  for (const char16_t c : name.substr(target_name.size() + kInfix.size(), kDigits)) {
    if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
      return false;
  }
  return true;
}

// Bits no other program can predict, from the system's random source.
std::uint64_t RandomBits() {
  try {
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
  } catch (...) {
    // No random source: the names are still new, if not secret, and the file
    // is still created only where nothing is.
    static std::uint64_t counter = 0;
    return static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) *
               0x9E3779B97F4A7C15u +
           ++counter;
  }
}

// A folder (ending with its delimiter, or empty) and a name in it.
struct Place {
  Path folder;
  Path name;

  explicit Place(const Path& path) {
    std::size_t name_start = path.size();
    while (name_start > 0 && !IsPathDelimiter(path[name_start - 1]))
      --name_start;
    folder = path.substr(0, name_start);
    name = path.substr(name_start);
  }
  bool operator==(const Place&) const = default;

  // The files a save of this place left under `extension`, opened, each
  // shown to be such a file (see save::OpenLeftover).
  template <typename Use>
  void ForEachLeftover(std::u16string_view extension, Use use) const {
    for (const Path& found : save::NamesStartingWith(folder, name + Path(kInfix))) {
      save::OpenFile file;
      if (IsSaveFileName(found, name, extension) && save::OpenLeftover(folder + found, file))
        use(file, folder + found);
    }
  }
};

// Copies the first `length` bytes of `from` over `to`, which then ends there.
Status CopyOver(const save::OpenFile& from, std::uint64_t length, const save::OpenFile& to) {
  std::unique_ptr<std::byte[]> piece;
  try {
    piece = std::make_unique_for_overwrite<std::byte[]>(kCopyPiece);
  } catch (const std::bad_alloc&) {
    return Status(ErrorKind::kOutOfMemory, 0);
  }
  for (std::uint64_t at = 0; at < length;) {
    std::size_t got = 0;
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(kCopyPiece, length - at));
    if (Status s = save::ReadAt(from, at, {piece.get(), want}, got); !s)
      return s;
    if (got == 0)
      return Status(ErrorKind::kShortRead, 0);
    if (Status s = save::WriteAt(to, at, {piece.get(), got}); !s)
      return s;
    at += got;
  }
  if (Status s = save::SetLength(to, length); !s)
    return s;
  return save::Flush(to);
}

// Finishes each in-place write of the target (`held`) that a kill cut short:
// its whole new text goes over the target again.
void FinishInPlaceWrites(const Place& place, const save::OpenFile& held) {
  place.ForEachLeftover(kWholeNew, [&](save::OpenFile& whole, const Path& path) {
    std::uint64_t length = 0;
    if (!save::Length(whole, length))
      return;
    if (!CopyOver(whole, length, held))
      return;
    save::Discard(whole, path);
    save::FlushFolder(place.folder);
  });
}

void RemoveLeftovers(const Place& place) {
  place.ForEachLeftover(kTemporary,
                        [](save::OpenFile& file, const Path& path) { save::Discard(file, path); });
}

enum class Stage { kNew, kOpen, kOver };

}  // namespace

class SafeSave::Impl {
 public:
  Impl(Path path, SaveOptions options) : path_(std::move(path)), options_(std::move(options)) {}
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  ~Impl() {
    if (file_.IsOpen())
      save::Discard(file_, temporary_);
  }

  Status Open() {
    if (stage_ != Stage::kNew)
      return Status(ErrorKind::kIo, 0);
    stage_ = Stage::kOver;
    if (options_.new_file_only)
      return OpenNewFile();
    if (Status s = save::FinalPath(path_, target_); !s)
      return s;
    std::uint32_t links = 0;
    if (Status s = save::HoldTarget(target_, held_, links); !s)
      return s;
    // Held, the target is saved by no other instance: every file a save of
    // it left is a killed save's.
    const Place target_place(target_);
    const Place path_place(path_);
    for (const Place* place : {&target_place, &path_place}) {
      if (place == &path_place && path_place == target_place)
        break;
      if (held_.IsOpen())
        FinishInPlaceWrites(*place, held_);
      RemoveLeftovers(*place);
    }
    target_folder_ = target_place.folder;
    in_place_ = links > 1;
    Status status = CreateTemporary(target_place);
    if (!status && status.Kind() == ErrorKind::kAccessDenied && held_.IsOpen() &&
        !(path_place == target_place)) {
      // The target may be written but its folder may not: the new content
      // waits beside the link.
      in_place_ = true;
      status = CreateTemporary(path_place);
    }
    if (!status)
      return status;
    stage_ = Stage::kOpen;
    return Status::Ok();
  }

  Status Append(std::span<const std::byte> bytes) {
    if (stage_ != Stage::kOpen)
      return Status(ErrorKind::kIo, 0);
    if (Status s = save::WriteAll(file_, bytes); !s)
      return Fail(s);
    written_ += bytes.size();
    if (written_ - started_ >= kWriteBackStep) {
      save::StartWriteBack(file_, started_, written_ - started_);
      started_ = written_;
    }
    return Status::Ok();
  }

  Status Commit() {
    if (stage_ != Stage::kOpen)
      return Status(ErrorKind::kIo, 0);
    stage_ = Stage::kOver;
    const bool keep_old = !options_.keep_old_as.empty() && held_.IsOpen();
    if (in_place_) {
      // The old bytes are about to be written over: a copy keeps them.
      if (keep_old) {
        if (Status s = CopyOldTo(options_.keep_old_as); !s)
          return Fail(s);
      }
      return WriteInPlace();
    }
    if (Status s = save::KeepMetadata(held_, file_, target_); !s)
      return Fail(s);
    if (Status s = save::Flush(file_); !s)
      return Fail(s);
    if (options_.new_file_only) {
      if (Status s = save::Rename(file_, temporary_, target_); !s)
        return Fail(s);
      file_.Close();
      save::FlushFolder(target_folder_);
      return Status::Ok();
    }
    if (keep_old) {
      // The old file goes on under the backup name as it is, a second link
      // to it; where no link can be made, a copy of its bytes; where it
      // cannot be copied either (it may not be read), it is renamed there.
      const Path& backup = options_.keep_old_as;
      Status kept = save::LinkTo(held_, target_, backup);
      if (!kept && kept.Kind() != ErrorKind::kExists)
        kept = CopyOldTo(backup);
      if (!kept && kept.Kind() != ErrorKind::kExists)
        kept = save::Rename(held_, target_, backup);
      if (!kept)
        return Fail(kept);
      save::FlushFolder(Place(backup).folder);
    }
    if (Status s = save::Replace(file_, temporary_, held_, target_); !s)
      return Fail(s);
    save::FlushFolder(target_folder_);
    return Status::Ok();
  }

 private:
  // A save to a name where nothing may be: no link is followed, and there is
  // nothing to hold or to finish.
  Status OpenNewFile() {
    if (PathIsTaken(path_))
      return Status(ErrorKind::kExists, 0);
    target_ = path_;
    const Place place(path_);
    target_folder_ = place.folder;
    RemoveLeftovers(place);
    if (Status s = CreateTemporary(place); !s)
      return s;
    stage_ = Stage::kOpen;
    return Status::Ok();
  }

  // Creates a temporary file for `place` under a new name; a name in use is
  // never touched, another is drawn.
  static Status CreateNew(const Place& place, Path& name, save::OpenFile& file,
                          std::uint64_t& random) {
    Status status;
    for (int attempt = 0; attempt < 16; ++attempt) {
      random = RandomBits();
      name = place.folder + SaveFileName(place.name, random, kTemporary);
      bool taken = false;
      status = save::CreateNewFile(name, file, taken);
      if (status || !taken)
        return status;
    }
    return status;
  }

  Status CreateTemporary(const Place& place) {
    Status status = CreateNew(place, temporary_, file_, random_);
    if (status)
      temporary_place_ = place;
    return status;
  }

  // Copies the held old file, bytes and all it was, to `name`, which must be
  // free. The copy is made whole beside the path first, so the name never
  // shows a part of it.
  Status CopyOldTo(const Path& name) {
    save::OpenFile old;
    if (Status s = save::OpenToRead(held_, target_, old); !s)
      return s;
    std::uint64_t length = 0;
    if (Status s = save::Length(old, length); !s)
      return s;
    Path copy_name;
    save::OpenFile copy;
    std::uint64_t random = 0;
    if (Status s = CreateNew(Place(path_), copy_name, copy, random); !s)
      return s;
    Status status = save::KeepMetadata(held_, copy, name);
    if (status)
      status = CopyOver(old, length, copy);
    if (status)
      status = save::Rename(copy, copy_name, name);
    if (!status) {
      save::Discard(copy, copy_name);
      return status;
    }
    copy.Close();
    save::FlushFolder(Place(name).folder);
    return Status::Ok();
  }

  // See the top of this file.
  Status WriteInPlace() {
    if (Status s = save::Flush(file_); !s)
      return Fail(s);
    // Room for the new length is found before the first byte is changed.
    if (Status s = save::Reserve(held_, written_); !s)
      return Fail(s);
    const Path whole =
        temporary_place_.folder + SaveFileName(temporary_place_.name, random_, kWholeNew);
    if (Status s = save::Rename(file_, temporary_, whole); !s)
      return Fail(s);
    temporary_ = whole;
    save::FlushFolder(temporary_place_.folder);
    if (Status s = CopyOver(file_, written_, held_); !s) {
      // The target may be cut; the whole new text stays for the next load.
      file_.Close();
      held_.Close();
      return s;
    }
    save::Discard(file_, temporary_);
    save::FlushFolder(temporary_place_.folder);
    held_.Close();
    return Status::Ok();
  }

  Status Fail(Status status) {
    stage_ = Stage::kOver;
    if (file_.IsOpen())
      save::Discard(file_, temporary_);
    held_.Close();
    return status;
  }

  Path path_;
  SaveOptions options_;
  Path target_;
  Path target_folder_;
  Path temporary_;
  Place temporary_place_{Path()};
  std::uint64_t random_ = 0;
  bool in_place_ = false;
  save::OpenFile held_;
  save::OpenFile file_;
  Stage stage_ = Stage::kNew;
  std::uint64_t written_ = 0;
  std::uint64_t started_ = 0;  // the bytes whose writing to the disk has been started
};

SafeSave::SafeSave(Path target, SaveOptions options)
    : impl_(std::make_unique<Impl>(std::move(target), std::move(options))) {}

SafeSave::~SafeSave() = default;

Status SafeSave::Open() {
  return impl_->Open();
}

Status SafeSave::Append(std::span<const std::byte> bytes) {
  return impl_->Append(bytes);
}

Status SafeSave::Commit() {
  return impl_->Commit();
}

void FinishInterruptedSave(const Path& path) {
  Path target;
  if (!save::FinalPath(path, target))
    return;
  const Place target_place(target);
  const Place path_place(path);
  bool pending = false;
  for (const Place* place : {&target_place, &path_place}) {
    for (const Path& found : save::NamesStartingWith(place->folder, place->name + Path(kInfix)))
      pending = pending || IsSaveFileName(found, place->name, kWholeNew);
  }
  if (!pending)
    return;
  save::OpenFile held;
  std::uint32_t links = 0;
  if (!save::HoldTarget(target, held, links) || !held.IsOpen())
    return;
  FinishInPlaceWrites(target_place, held);
  if (!(path_place == target_place))
    FinishInPlaceWrites(path_place, held);
}

}  // namespace dide::sys

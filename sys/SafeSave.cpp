// The crash-safe save, the same on every system: the new content goes to a
// new temporary file beside the target, private to the user, is flushed to
// the disk, given what the old file was, and only then takes the target's
// place in one step. The temporary file's name is new for every save and
// cannot be guessed, so nothing another user placed there is ever written.

#include "sys/SafeSave.h"

#include <chrono>
#include <random>
#include <string_view>
#include <utility>

#include "sys/SaveSteps.h"

namespace dide::sys {
namespace {

// A temporary file is named after its target: "<target>.~<16 hex digits>.tmp".
constexpr std::u16string_view kTemporaryInfix = u".~";
constexpr std::u16string_view kTemporaryExtension = u".tmp";
constexpr std::size_t kTemporaryDigits = 16;

constexpr std::uint64_t kWriteBackStep = std::uint64_t{8} << 20;

Path TemporaryName(std::u16string_view target_name, std::uint64_t random) {
  Path name(target_name);
  name += kTemporaryInfix;
  for (int shift = 60; shift >= 0; shift -= 4)
    name += u"0123456789abcdef"[(random >> shift) & 0xF];
  name += kTemporaryExtension;
  return name;
}

bool IsHexDigit(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
}

// Whether `name` is one TemporaryName gives for `target_name`.
bool IsTemporaryName(std::u16string_view name, std::u16string_view target_name) {
  const std::size_t size =
      target_name.size() + kTemporaryInfix.size() + kTemporaryDigits + kTemporaryExtension.size();
  if (name.size() != size || !name.starts_with(target_name) ||
      name.substr(target_name.size(), kTemporaryInfix.size()) != kTemporaryInfix ||
      !name.ends_with(kTemporaryExtension)) {
    return false;
  }
  const std::u16string_view digits =
      name.substr(target_name.size() + kTemporaryInfix.size(), kTemporaryDigits);
  for (const char16_t c : digits) {
    if (!IsHexDigit(c))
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

// The folder part of a path (ending with its delimiter, or empty) and the name.
std::pair<Path, Path> SplitPath(const Path& path) {
  std::size_t name_start = path.size();
  while (name_start > 0 && !IsPathDelimiter(path[name_start - 1]))
    --name_start;
  return {path.substr(0, name_start), path.substr(name_start)};
}

enum class Stage { kNew, kOpen, kOver };

}  // namespace

class SafeSave::Impl {
 public:
  explicit Impl(Path path) : path_(std::move(path)) {}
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
    if (Status s = save::FinalPath(path_, target_); !s)
      return s;
    if (Status s = save::HoldTarget(target_, held_); !s)
      return s;
    std::tie(folder_, name_) = SplitPath(target_);
    // Held, the target is saved by no other instance: every temporary file
    // of it is a killed save's.
    RemoveLeftovers();
    if (Status s = CreateTemporary(); !s)
      return s;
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

  Status StartOver() {
    if (stage_ != Stage::kOpen)
      return Status(ErrorKind::kIo, 0);
    if (Status s = save::Truncate(file_); !s)
      return Fail(s);
    written_ = started_ = 0;
    return Status::Ok();
  }

  Status Commit() {
    if (stage_ != Stage::kOpen)
      return Status(ErrorKind::kIo, 0);
    stage_ = Stage::kOver;
    if (Status s = save::KeepMetadata(held_, file_); !s)
      return Fail(s);
    if (Status s = save::Flush(file_); !s)
      return Fail(s);
    if (Status s = save::Replace(file_, temporary_, held_, target_); !s)
      return Fail(s);
    save::FlushFolder(folder_);
    return Status::Ok();
  }

 private:
  // Creates the temporary file under a new name; a name in use is never
  // touched, another is drawn.
  Status CreateTemporary() {
    Status status;
    for (int attempt = 0; attempt < 16; ++attempt) {
      temporary_ = folder_ + TemporaryName(name_, RandomBits());
      bool taken = false;
      status = save::CreateNewFile(temporary_, file_, taken);
      if (status || !taken)
        return status;
    }
    return status;
  }

  void RemoveLeftovers() {
    const Path prefix = name_ + Path(kTemporaryInfix);
    for (const Path& name : save::NamesStartingWith(folder_, prefix)) {
      if (IsTemporaryName(name, name_))
        save::RemoveIfLeftover(folder_ + name);
    }
  }

  Status Fail(Status status) {
    stage_ = Stage::kOver;
    if (file_.IsOpen())
      save::Discard(file_, temporary_);
    held_.Close();
    return status;
  }

  Path path_;
  Path target_;
  Path folder_;
  Path name_;
  Path temporary_;
  save::OpenFile held_;
  save::OpenFile file_;
  Stage stage_ = Stage::kNew;
  std::uint64_t written_ = 0;
  std::uint64_t started_ = 0;  // the bytes whose writing to the disk has been started
};

SafeSave::SafeSave(Path target) : impl_(std::make_unique<Impl>(std::move(target))) {}

SafeSave::~SafeSave() = default;

Status SafeSave::Open() {
  return impl_->Open();
}

Status SafeSave::Append(std::span<const std::byte> bytes) {
  return impl_->Append(bytes);
}

Status SafeSave::StartOver() {
  return impl_->StartOver();
}

Status SafeSave::Commit() {
  return impl_->Commit();
}

}  // namespace dide::sys

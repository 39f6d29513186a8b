#include "app/journal/Journal.h"

#include <algorithm>
#include <new>

#include "app/journal/EditorText.h"
#include "app/journal/JournalNames.h"
#include "sys/Files.h"

namespace dide::journal {
namespace {

constexpr std::chrono::milliseconds kFlushDelay{1000};
constexpr std::uint64_t kSmallestBound = std::uint64_t{4} << 20;

}  // namespace

Journal::Journal(const TextControl& control, ui::SingleShotTimer& timer, sys::Path working_file)
    : control_(control), timer_(timer), working_file_(std::move(working_file)) {}

Journal::~Journal() {
  timer_.Stop();
}

void Journal::Adopt(sys::HeldFile file, sys::Path path, std::uint64_t whole_size) {
  file_ = std::move(file);
  path_ = std::move(path);
  size_ = whole_size;
  text_size_ = 0;
  // The torn tail goes; the first edit then rewrites the file with the
  // editor's text, which a load may have made differ from the journal's in
  // its line breaks or ill-formed bytes.
  if (!file_.Truncate(whole_size))
    behind_ = true;
  resync_ = true;
  try {
    text_size_ = TextOf(control_).size();
  } catch (const std::bad_alloc&) {
    behind_ = true;
  }
}

void Journal::Edited(const TextEdit& edit) {
  if (ended_)
    return;
  if (!file_.IsOpen()) {
    if (!unmade_)
      Make();
  } else if (resync_) {
    resync_ = false;
    behind_ = true;  // until the rewrite succeeds
    Rewrite();
  } else if (!behind_) {
    text_size_ = text_size_ - std::min(edit.removed, text_size_) + edit.inserted.size();
    bool appended = false;
    try {
      MakeEditRecord(edit, record_);
      const std::uint64_t before = size_;
      appended = file_.Append(std::as_bytes(std::span(record_.data(), record_.size()))).IsOk();
      size_ += record_.size();
      // A record cut by a full disk is taken back, so that later ones could
      // still follow whole records.
      if (!appended && !file_.Truncate(before))
        file_.Close();
      if (!appended)
        size_ = before;
    } catch (const std::bad_alloc&) {
      appended = false;
    }
    if (!appended)
      behind_ = true;
    else if (OverBound())
      Rewrite();
  }
  ArmTimer();
}

void Journal::Resync() {
  if (ended_)
    return;
  if (!file_.IsOpen()) {
    if (!unmade_)
      Make();
  } else {
    resync_ = false;
    behind_ = true;  // until the rewrite succeeds
    Rewrite();
  }
  ArmTimer();
}

void Journal::ArmTimer() {
  if (!timer_pending_) {
    timer_pending_ = true;
    timer_.Start(kFlushDelay, [this] { Due(); });
  }
}

void Journal::Due() {
  timer_pending_ = false;
  if (file_.IsOpen() && behind_)
    Rewrite();
  else if (!file_.IsOpen() && unmade_) {
    unmade_ = false;
    Make();
  }
  if (file_.IsOpen())
    (void)file_.Flush();
}

bool Journal::OverBound() const {
  return size_ > std::max(kSmallestBound, 2 * text_size_) + deferred_;
}

sys::Status Journal::MakeContent(sys::ByteSink& sink) {
  const std::string own = TextOf(control_);
  const std::span<const std::byte> text = std::as_bytes(std::span(own));
  struct CountingSink final : sys::ByteSink {
    explicit CountingSink(sys::ByteSink& to) : to(to) {}
    sys::Status Append(std::span<const std::byte> bytes) override {
      made += bytes.size();
      return to.Append(bytes);
    }
    sys::ByteSink& to;
    std::uint64_t made = 0;
  } counting(sink);
  const sys::Status status = MakeJournalStart(counting, header_, text);
  size_ = counting.made;
  text_size_ = text.size();
  return status;
}

void Journal::Make() {
  const sys::ContentMaker make = [this](sys::ByteSink& sink) { return MakeContent(sink); };
  for (std::uint32_t index = 0; index <= kMaxJournalIndex; ++index) {
    const sys::Path path = JournalName(working_file_, index);
    if (sys::PathIsTaken(path))
      continue;
    const sys::Status made = file_.CreateNew(path, make);
    if (made) {
      path_ = path;
      behind_ = false;
      return;
    }
    if (made.Kind() != sys::ErrorKind::kSharingViolation)
      break;
  }
  unmade_ = true;
}

void Journal::Rewrite() {
  const sys::ContentMaker make = [this](sys::ByteSink& sink) { return MakeContent(sink); };
  const std::uint64_t size = size_;
  if (file_.Replace(path_, make)) {
    behind_ = false;
    deferred_ = 0;
    return;
  }
  // The old file is as it was; where it holds every edit, the next try waits
  // until it has grown by as much again.
  size_ = size;
  if (!behind_ && !resync_)
    deferred_ = size;
}

void Journal::Remove() {
  timer_.Stop();
  timer_pending_ = false;
  if (file_.IsOpen())
    (void)file_.RemoveAndClose(path_);
  ended_ = true;
}

}  // namespace dide::journal

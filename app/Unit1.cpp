#include "app/Unit1.h"

#include <exception>
#include <new>
#include <utility>
#include <vector>

#include "app/BackupName.h"
#include "app/EncodingLabel.h"
#include "app/SaveText.h"
#include "app/TextNotSaved.h"
#include "sys/Files.h"
#include "util/MyFunc.h"

namespace dide {
namespace {

constexpr char16_t kWorkingFileName[] = u"VUV_TEMP.TXT";

constexpr std::int32_t kDefaultLeft = 50;
constexpr std::int32_t kDefaultTop = 50;
constexpr std::int32_t kDefaultWidth = 320;
constexpr std::int32_t kDefaultHeight = 240;
constexpr std::int32_t kPlacementLines = 4;  // Left, Top, Width, Height
// Four numbers fit many times over; a larger file is read no further.
constexpr std::size_t kPlacementFileReadLimit = 4096;

// The executable's folder with its trailing separator; empty if the path
// names no folder.
sys::Path FolderWithSeparator(const sys::Path& executable) {
  for (std::size_t i = executable.size(); i > 0; --i) {
    if (sys::IsPathDelimiter(executable[i - 1]))
      return executable.substr(0, i);
  }
  return sys::Path();
}

// The executable's path with its extension, if its name has one, replaced by
// ".dat".
sys::Path PlacementFileFor(const sys::Path& executable) {
  for (std::size_t i = executable.size(); i > 0; --i) {
    const char16_t c = executable[i - 1];
    if (c == u'.')
      return executable.substr(0, i - 1) + u".dat";
    if (sys::IsPathDelimiter(c))
      break;
  }
  return executable + u".dat";
}

// Runs `save` with the first free backup name of `path` (see BackupName.h),
// and with the next wherever a name was taken meanwhile; `name` receives the
// last name tried.
template <typename Save>
sys::Status ToFreeBackupName(const sys::Path& path, sys::Path& name, const Save& save) {
  constexpr int kAttempts = 16;
  sys::Status status;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    name = FreeBackupName(path);
    status = save(name);
    if (status.Kind() != sys::ErrorKind::kExists)
      break;
  }
  return status;
}

}  // namespace

TForm1::TForm1(ui::Form& form, sys::Path executable_path)
    : form_(form),
      executable_path_(std::move(executable_path)),
      memo1_lines_(form.Memo1()),
      memot_lines_(form.MemoT()) {}

void TForm1::FormShow() {
  app_path_ = FolderWithSeparator(executable_path_);
  dat_file_ = PlacementFileFor(executable_path_);
  OpenDatFile();
  form_.StatusBar1().SetSimpleText(u"");
  memo1_lines_.Clear();
  journal_.emplace(form_, app_path_ + kWorkingFileName);
  if (const std::optional<journal::JournalHeader> recovered = journal_->Recover()) {
    TakeRecoveredText(*recovered);
  } else {
    LoadWorkingFile();
    shown_text_ = form_.Memo1().Fingerprint();
  }
  journal_->Begin({shown_file_, memo1_lines_.Encoding()});
}

void TForm1::FormClose() {
  SaveDatFile();
  SaveWorkingFile();
  // The text is in a file now, or the user let it go; an error box above
  // keeps the journal.
  if (journal_)
    journal_->End();
}

void TForm1::OpenDatFile() {
  form_.SetLeft(kDefaultLeft);
  form_.SetTop(kDefaultTop);
  form_.SetWidth(kDefaultWidth);
  form_.SetHeight(kDefaultHeight);
  if (!sys::FileExists(dat_file_))
    return;

  memot_lines_.Clear();
  try {
    if (!memot_lines_.LoadFromFile(dat_file_, nullptr, kPlacementFileReadLimit))
      return;
  } catch (const std::exception&) {
    return;  // a placement file that cannot be read leaves the defaults
  }

  // Lines after the fourth would be read and ignored; the count cannot
  // change while they are read, so they are not read at all.
  const std::int32_t count = std::min(memot_lines_.Count(), kPlacementLines);
  for (std::int32_t i = 0; i < count; ++i) {
    const std::int32_t value = TextToInt(memot_lines_[i]);
    switch (i) {
      case 0:
        form_.SetLeft(value);
        break;
      case 1:
        form_.SetTop(value);
        break;
      case 2:
        form_.SetWidth(value);
        break;
      case 3:
        form_.SetHeight(value);
        break;
      default:
        break;
    }
  }
}

void TForm1::SaveDatFile() {
  memot_lines_.Clear();
  memot_lines_.Add(IntToText(form_.Left()));
  memot_lines_.Add(IntToText(form_.Top()));
  memot_lines_.Add(IntToText(form_.Width()));
  memot_lines_.Add(IntToText(form_.Height()));

  // A save that fails leaves the old file whole, so the next start opens
  // where that one says.
  try {
    (void)memot_lines_.SaveToFile(dat_file_, TextEncoding::UTF8());
  } catch (const std::exception&) {
  }
}

std::optional<ui::Message> TForm1::TakeNotice() {
  return std::exchange(notice_, std::nullopt);
}

void TForm1::LoadWorkingFile() {
  const sys::Path path = app_path_ + kWorkingFileName;
  try {
    LoadReport report;
    const sys::Status status = memo1_lines_.LoadFromFile(path, &report);
    if (!status) {
      // A missing file is simply created at close; anything else that is
      // there but could not be loaded must not be written over unseen.
      if (status.Kind() == sys::ErrorKind::kNotFound)
        shown_file_ = FileOnDisk::Missing();
      else
        shortfall_ = Shortfall{Shortfall::kNotRead, status};
    } else {
      form_.StatusBar1().SetSimpleText(EncodingLabel(*memo1_lines_.Encoding()));
      if (report.odd_byte)
        shortfall_ = Shortfall{Shortfall::kOddByte, {}};
      else if (!report.complete)
        shortfall_ = Shortfall{Shortfall::kNotText, {}};
      else if (report.lone_surrogate)
        shortfall_ = Shortfall{Shortfall::kLoneSurrogate, {}};
      else
        shown_file_ = FileOnDisk::Read(report.file_size, report.file_fingerprint);
    }
  } catch (const std::bad_alloc&) {
    shortfall_ = Shortfall{Shortfall::kNotRead, sys::Status(sys::ErrorKind::kOutOfMemory, 0)};
  } catch (const std::exception&) {
    shortfall_ = Shortfall{Shortfall::kNotRead, sys::Status(sys::ErrorKind::kIo, 0)};
  }
  if (shortfall_) {
    const TextEncoding* read_in = memo1_lines_.Encoding();
    notice_ = NotShownInFullMessage(path, *shortfall_,
                                    shortfall_->kind == Shortfall::kNotRead || !read_in
                                        ? std::u16string_view()
                                        : EncodingLabel(*read_in));
  }
}

void TForm1::TakeRecoveredText(const journal::JournalHeader& header) {
  shown_file_ = header.shown_file;
  memo1_lines_.RecordEncoding(header.encoding);
  if (header.encoding)
    form_.StatusBar1().SetSimpleText(EncodingLabel(*header.encoding));
  shown_text_.reset();  // counts as edited
}

const TextEncoding& TForm1::SaveEncoding() const {
  return SaveEncodingFor(memo1_lines_.Encoding());
}

sys::Status TForm1::SaveEditorTo(const sys::Path& path, const sys::SaveOptions& options) const {
  return SaveTextTo(memo1_lines_, memo1_lines_.Encoding(), path, options);
}

TForm1::OnDisk TForm1::WhatIsAt(const sys::Path& path) const {
  std::uint64_t size = 0;
  if (sys::FileSize(path, size).Kind() == sys::ErrorKind::kNotFound)
    return OnDisk::kMissing;
  if (!shortfall_ && shown_file_ && shown_file_->StillAt(path))
    return OnDisk::kShownWhole;
  return OnDisk::kOther;
}

bool TForm1::SaveOver(const sys::Path& path, OnDisk on_disk,
                      std::vector<FailedWrite>& failures) const {
  // Saves the text over the file at `path`, which stays whole under the
  // first free backup name; where it cannot, it stays as it is.
  const auto keep_old_and_save = [&] {
    sys::Path backup;
    const sys::Status saved = ToFreeBackupName(path, backup, [&](const sys::Path& name) {
      return SaveEditorTo(path, sys::SaveOptions::KeepingOldAs(name));
    });
    if (!saved)
      failures.push_back({path, saved});
    return saved.IsOk();
  };
  // Bytes the editor does not show are kept under a backup name; where they
  // cannot be, they stay, and the text goes beside them.
  if (on_disk == OnDisk::kOther && sys::FileExists(path))
    return keep_old_and_save();
  const TextEncoding* read_in = memo1_lines_.Encoding();
  if (on_disk == OnDisk::kShownWhole && read_in && *read_in == TextEncoding::ANSI()) {
    // A text the ANSI code page cannot hold is saved as UTF-8, which would
    // write even its unchanged part as other bytes: the old file is kept
    // first.
    bool held = true;
    sys::Status saved;
    try {
      saved = memo1_lines_.SaveToFileIfItHolds(path, TextEncoding::ANSI(), held);
    } catch (const std::exception&) {
      saved = sys::Status(sys::ErrorKind::kIo, 0);
    }
    if (held && saved)
      return true;
    if (held) {
      failures.push_back({path, saved});
      return false;
    }
    return keep_old_and_save();
  }
  const sys::Status saved = SaveEditorTo(path);
  if (!saved)
    failures.push_back({path, saved});
  return saved.IsOk();
}

void TForm1::SaveWorkingFile() {
  const sys::Path path = app_path_ + kWorkingFileName;
  const std::optional<TextFingerprint> text = form_.Memo1().Fingerprint();
  const bool edited = !text || !shown_text_ || *text != *shown_text_;
  const OnDisk on_disk = WhatIsAt(path);
  std::vector<FailedWrite> failures;

  if (!edited) {
    // Nothing typed, so nothing of the user's can be lost: the text is
    // written back where the file is still the one shown whole, or gone, and
    // a failure stays silent.
    if (on_disk != OnDisk::kOther)
      (void)SaveOver(path, on_disk, failures);
    return;
  }
  if (SaveOver(path, on_disk, failures))
    return;

  // The working file could not take the text: it goes to a backup file
  // beside it, in the same encoding, and the user is told where.
  sys::Path backup;
  const sys::Status backed_up = ToFreeBackupName(path, backup, [&](const sys::Path& name) {
    return SaveEditorTo(name, sys::SaveOptions::NewFileOnly());
  });
  if (backed_up) {
    notice_ = SavedElsewhereMessage(path, backup, failures);
    return;
  }
  failures.push_back({backup, backed_up});

  // Nothing could be written. The user, told once, may close again with the
  // same text to let it go.
  if (failure_shown_ && text == text_at_failure_)
    return;
  failure_shown_ = true;
  text_at_failure_ = text;
  throw TextNotSaved(failures);
}

}  // namespace dide

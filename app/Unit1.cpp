#include "app/Unit1.h"

#include <exception>

#include <vector>

#include "app/BackupName.h"
#include "app/EncodingLabel.h"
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
  LoadWorkingFile();
  shown_text_ = FingerprintOfText(form_.Memo1());
}

void TForm1::FormClose() {
  SaveDatFile();
  SaveWorkingFile();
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
    if (!memot_lines_.LoadFromFile(dat_file_))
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

  bool saved = false;
  try {
    saved = memot_lines_.SaveToFile(dat_file_, TextEncoding::UTF8()).IsOk();
  } catch (const std::exception&) {
    saved = false;
  }
  // A placement file that could not be rewritten is removed, so that the
  // next start does not read stale or damaged bounds.
  if (!saved && sys::FileExists(dat_file_))
    (void)sys::RemoveFile(dat_file_);
}

void TForm1::LoadWorkingFile() {
  try {
    const sys::Path path = app_path_ + kWorkingFileName;
    LoadReport report;
    const sys::Status status = memo1_lines_.LoadFromFile(path, &report);
    if (!status) {
      // A missing file is simply created at close; anything else that is
      // there but could not be loaded must not be written over unseen.
      if (status.Kind() == sys::ErrorKind::kNotFound)
        shown_file_ = FileOnDisk::Missing();
      else
        load_fell_short_ = true;
      return;
    }
    if (report.complete)
      shown_file_ = FileOnDisk::Read(report.file_size, report.file_fingerprint);
    else
      load_fell_short_ = true;
    form_.StatusBar1().SetSimpleText(EncodingLabel(*memo1_lines_.Encoding()));
  } catch (const std::exception&) {
    load_fell_short_ = true;
  }
}

sys::Status TForm1::SaveEditorTo(const sys::Path& path) const {
  const TextEncoding* recorded = memo1_lines_.Encoding();
  const TextEncoding& encoding =
      recorded && *recorded == TextEncoding::UTF8() ? TextEncoding::UTF8() : TextEncoding::ANSI();
  try {
    return memo1_lines_.SaveToFileKeepingEveryCharacter(path, encoding);
  } catch (const std::bad_alloc&) {
    return sys::Status(sys::ErrorKind::kOutOfMemory, 0);
  } catch (const std::exception&) {
    return sys::Status(sys::ErrorKind::kIo, 0);
  }
}

void TForm1::SaveWorkingFile() {
  const sys::Path path = app_path_ + kWorkingFileName;
  const std::optional<TextFingerprint> text = FingerprintOfText(form_.Memo1());
  const bool edited = !text || !shown_text_ || *text != *shown_text_;
  // Only over the very file the editor shows, read whole: not over bytes
  // another program (or another window) wrote meanwhile, nor over a file
  // that the editor holds only in part.
  const bool file_is_as_shown = !load_fell_short_ && shown_file_ && shown_file_->StillAt(path);

  if (!edited) {
    // Nothing typed, so nothing of the user's can be lost: the file is written
    // back only where it is still the one shown, and a failure stays silent.
    if (file_is_as_shown)
      (void)SaveEditorTo(path);
    return;
  }

  std::vector<FailedWrite> failures;
  bool may_replace = true;
  if (!file_is_as_shown && sys::FileExists(path)) {
    // The file on disk is kept under a backup name before the text goes in;
    // where it cannot be moved aside it stays, and the text goes beside it.
    const sys::Path kept = FreeBackupName(path);
    if (const sys::Status moved = sys::RenameWithoutReplacing(path, kept); !moved) {
      failures.push_back({path, moved});
      may_replace = false;
    }
  }
  if (may_replace) {
    const sys::Status saved = SaveEditorTo(path);
    if (saved)
      return;
    failures.push_back({path, saved});
  }
  // The working file could not take the text: it goes to a backup file
  // beside it, in the same encoding.
  const sys::Path backup = FreeBackupName(path);
  const sys::Status backed_up = SaveEditorTo(backup);
  if (backed_up)
    return;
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

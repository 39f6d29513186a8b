#include "app/Unit1.h"

#include <exception>

#include "app/EncodingLabel.h"
#include "sys/Files.h"
#include "util/MyFunc.h"

namespace dide {
namespace {

constexpr char16_t kWorkingFileName[] = u"VUV_TEMP.TXT";
constexpr char16_t kBackupSuffix[] = u".bak";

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

// The first of "<path>.bak", "<path>.bak.1", "<path>.bak.2", ... at which
// nothing lies.
sys::Path FreeBackupName(const sys::Path& path) {
  const sys::Path base = path + kBackupSuffix;
  sys::Path candidate = base;
  for (unsigned n = 1; sys::PathIsTaken(candidate); ++n) {
    candidate = base + u"." + IntToText(static_cast<std::int32_t>(n));
  }
  return candidate;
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
      load_fell_short_ = status.Kind() != sys::ErrorKind::kNotFound;
      shown_text_ = form_.Memo1().Text();
      return;
    }
    if (!report.complete) {
      load_fell_short_ = true;
      shown_text_ = form_.Memo1().Text();
    }
    form_.StatusBar1().SetSimpleText(EncodingLabel(*memo1_lines_.Encoding()));
  } catch (const std::exception&) {
    load_fell_short_ = true;
  }
}

void TForm1::SaveWorkingFile() {
  try {
    const sys::Path path = app_path_ + kWorkingFileName;
    const TextEncoding* recorded = memo1_lines_.Encoding();
    const TextEncoding& encoding =
        recorded && *recorded == TextEncoding::UTF8() ? TextEncoding::UTF8() : TextEncoding::ANSI();

    if (load_fell_short_) {
      // The file holds more than the editor was given. Untouched, it stays as
      // it is; edited, the old file is kept under a backup name first.
      if (form_.Memo1().Text() == shown_text_)
        return;
      if (sys::PathIsTaken(path)) {
        const sys::Path backup = FreeBackupName(path);
        if (!sys::FileExists(path) || !sys::RenameWithoutReplacing(path, backup)) {
          (void)memo1_lines_.SaveToFileKeepingEveryCharacter(backup, encoding);
          return;
        }
      }
    }
    (void)memo1_lines_.SaveToFileKeepingEveryCharacter(path, encoding);
  } catch (const std::exception&) {
    // Like every failure of the save, this one ends it silently.
  }
}

}  // namespace dide

#include "tests/win32/KilledSaves.h"

#include "app/Unit1.h"
#include "sys/Files.h"
#include "tests/fault/KillTexts.h"
#include "tests/support/PlainForm.h"
#include "tests/unit/SaveBytes.h"
#include "text/Lines.h"
#include "text/TextEncoding.h"

namespace dide::wintest {
namespace {

namespace ref = reference;
using fault::LargeText;

// Large enough that one save takes a while even on a fast disk.
constexpr std::size_t kLargeText = 3u << 20;

sys::Path ToPath(const std::wstring& path) {
  return sys::Path(path.begin(), path.end());
}

}  // namespace

std::wstring NameOf(SaveWay way) {
  switch (way) {
    case SaveWay::kFileService:
      return L"file-service";
    case SaveWay::kKeepingOld:
      return L"keeping-old";
    case SaveWay::kLineList:
      return L"line-list";
    case SaveWay::kClose:
      return L"close";
  }
  return L"?";
}

bool WayFromName(std::wstring_view name, SaveWay& way) {
  for (const SaveWay candidate :
       {SaveWay::kFileService, SaveWay::kKeepingOld, SaveWay::kLineList, SaveWay::kClose}) {
    if (name == NameOf(candidate)) {
      way = candidate;
      return true;
    }
  }
  return false;
}

std::u16string SavedText(SaveWay way, int which) {
  // The close step also loads the working file first: its texts are smaller
  // to keep each run short.
  if (way == SaveWay::kClose)
    return which == 0 ? LargeText(kLargeText * 2 / 3, u'p') : LargeText(kLargeText / 3, u'q');
  return which == 0 ? LargeText(kLargeText, u'x') : LargeText(kLargeText * 2 / 3, u'y');
}

ref::Bounds SavedBounds(int which) {
  return which == 0 ? ref::Bounds{10, 20, 300, 200} : ref::Bounds{-8, 0, 1936, 1056};
}

std::wstring WorkingFileIn(const std::wstring& folder) {
  return folder + L"\\VUV_TEMP.TXT";
}

std::wstring PlacementFileIn(const std::wstring& folder) {
  return folder + L"\\dide.dat";
}

std::wstring BackupFileIn(const std::wstring& folder) {
  return folder + L"\\VUV_TEMP.TXT.bak";
}

ref::Bytes WorkingBytes(SaveWay way, int which) {
  return ref::FileBytes(TextEncoding::UTF8(), SavedText(way, which));
}

ref::Bytes PlacementBytes(int which) {
  return ref::PlacementFileFor(SavedBounds(which));
}

// The close step as the user's session has it: the window shown with the
// folder's files, the text typed, the window moved.
struct PreparedSave::Close {
  test::PlainForm form;
  TForm1 form1;

  Close(const std::wstring& folder, const std::u16string& text, const ref::Bounds& bounds)
      : form1(form, ToPath(folder + L"\\dide.exe")) {
    form1.FormShow();
    form.Memo1().Type(text);
    form.SetLeft(bounds.left);
    form.SetTop(bounds.top);
    form.SetWidth(bounds.width);
    form.SetHeight(bounds.height);
  }
};

PreparedSave::PreparedSave(SaveWay way, const std::wstring& folder, int which)
    : way_(way), folder_(folder), text_(SavedText(way, which)) {
  // The file service is handed bytes: they are ready before its save starts.
  if (way == SaveWay::kFileService || way == SaveWay::kKeepingOld)
    body_ = ref::EncodeUtf8(text_);
  if (way == SaveWay::kClose)
    close_ = std::make_unique<Close>(folder, text_, SavedBounds(which));
}

PreparedSave::~PreparedSave() = default;

bool PreparedSave::Run() {
  const sys::Path target = ToPath(WorkingFileIn(folder_));
  switch (way_) {
    case SaveWay::kFileService:
    case SaveWay::kKeepingOld: {
      const ref::Bytes mark = ref::ToBytes(TextEncoding::UTF8().Mark());
      return test::SaveBytes(target, {ref::AsSpan(mark), ref::AsSpan(body_)},
                             way_ == SaveWay::kKeepingOld
                                 ? sys::SaveOptions::KeepingOldAs(ToPath(BackupFileIn(folder_)))
                                 : sys::SaveOptions())
          .IsOk();
    }
    case SaveWay::kLineList: {
      test::PlainControl control;
      control.Type(text_);
      return Lines(control).SaveToFile(target, TextEncoding::UTF8()).IsOk();
    }
    case SaveWay::kClose:
      // The window's logic tells no one how its saves went: the files do.
      close_->form1.FormClose();
      return true;
  }
  return false;
}

}  // namespace dide::wintest

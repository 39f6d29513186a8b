// The window layer with a document of many lines, on its real controls and
// real files: the state a big load leaves the editor in, a save that reads
// the editor's own buffer in place, and a close that leaves a big editor to
// the process's end.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "WinTestSupport.h"
#include "sys/win32/Wide.h"
#include "text/Lines.h"
#include "text/TextEncoding.h"
#include "ui/Application.h"
#include "ui/win32/CommonControls.h"
#include "ui/win32/MainWindow.h"

namespace dide::ui::win32 {
namespace {

using wintest::Bytes;

class CountingHandlers final : public FormHandlers {
 public:
  explicit CountingHandlers(int& closes) : closes_(closes) {}
  void FormShow() override {}
  void FormClose() override { ++closes_; }

 private:
  int& closes_;
};

// More lines than the close takes apart itself.
constexpr int kManyLines = 70000;

// `lines` lines of Japanese and English, each ended by CR LF, numbered so
// that a line lost, doubled or moved shows.
std::u16string ManyLines(int lines) {
  std::u16string text;
  for (int i = 0; i < lines; ++i) {
    const std::string number = std::to_string(i);
    text += (i % 2) ? u"会議の資料を作成 " : u"the meeting notes ";
    text.append(number.begin(), number.end());
    text += u"\r\n";
  }
  return text;
}

Bytes Utf8WithMark(const std::u16string& text) {
  const std::wstring wide(sys::AsWide(text));
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                       nullptr, 0, nullptr, nullptr);
  Bytes bytes = {0xEF, 0xBB, 0xBF};
  bytes.resize(3 + static_cast<std::size_t>(size));
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                      reinterpret_cast<char*>(bytes.data() + 3), size, nullptr, nullptr);
  return bytes;
}

class BigTextTest : public ::testing::Test {
 protected:
  BigTextTest() {
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    window_ = std::make_unique<MainWindow>(GetModuleHandleW(nullptr));
    window_->SetHandlers(std::make_unique<CountingHandlers>(closes_));
    handle_ = FindWindowW(L"TForm1", sys::AsWide(kCaption));
    memo1_ = FindWindowExW(handle_, nullptr, L"Edit", nullptr);
  }

  ~BigTextTest() override {
    window_.reset();
    // A window left to the exit is this process's to remove.
    if (IsWindow(handle_))
      DestroyWindow(handle_);
    MSG quit;
    while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
  }

  std::unique_ptr<MainWindow> window_;
  int closes_ = 0;
  HWND handle_ = nullptr;
  HWND memo1_ = nullptr;
  wintest::TempFolder folder_;
};

TEST_F(BigTextTest, ABigLoadLeavesTheWholeTextAtTheStartUnmodifiedWithNothingToUndo) {
  ASSERT_NE(memo1_, nullptr);
  const std::u16string text = ManyLines(kManyLines);
  const std::wstring path = folder_ / L"VUV_TEMP.TXT";
  wintest::WriteBytes(path, Utf8WithMark(text));
  window_->Show(SW_SHOWNORMAL);
  // The caret and the view away from the start before the load.
  SendMessageW(memo1_, EM_SETSEL, 3, 3);
  SendMessageW(memo1_, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"typed"));

  Lines lines(window_->Memo1());
  lines.Clear();
  ASSERT_TRUE(lines.LoadFromFile(sys::FromWide(path.c_str())).IsOk());

  EXPECT_TRUE(window_->Memo1().Text() == text) << "the text as the file holds it";
  EXPECT_EQ(SendMessageW(memo1_, EM_GETLINECOUNT, 0, 0), kManyLines + 1);
  DWORD start = 1, end = 1;
  SendMessageW(memo1_, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(end, 0u);
  EXPECT_EQ(SendMessageW(memo1_, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
  EXPECT_FALSE(SendMessageW(memo1_, EM_GETMODIFY, 0, 0));
  EXPECT_FALSE(SendMessageW(memo1_, EM_CANUNDO, 0, 0));
  EXPECT_TRUE(IsWindowVisible(memo1_));
}

// The save reads the editor's buffer where it lies; the buffer must stay the
// editor's, so that edits after a save, and a second save, still work.
TEST_F(BigTextTest, ASaveWritesTheEditorsOwnTextAndLeavesTheEditorWorking) {
  ASSERT_NE(memo1_, nullptr);
  std::u16string text = ManyLines(kManyLines / 10);
  ASSERT_TRUE(::dide::wintest::SetEditText(window_->Memo1().Handle(), text));
  Lines lines(window_->Memo1());
  const std::wstring path = folder_ / L"saved.txt";
  ASSERT_TRUE(lines.SaveToFile(sys::FromWide(path.c_str()), TextEncoding::UTF8()).IsOk());
  EXPECT_TRUE(wintest::ReadBytes(path) == Utf8WithMark(text)) << "the first save";

  // An edit that makes the buffer grow, so that it must be able to move.
  const std::u16string more = ManyLines(kManyLines / 5);
  SendMessageW(memo1_, EM_SETSEL, 0, 0);
  SendMessageW(memo1_, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(sys::AsWide(more)));
  text = more + text;
  ASSERT_TRUE(window_->Memo1().Text() == text) << "the edit went in";
  ASSERT_TRUE(lines.SaveToFile(sys::FromWide(path.c_str()), TextEncoding::UTF8()).IsOk());
  EXPECT_TRUE(wintest::ReadBytes(path) == Utf8WithMark(text)) << "the save after the edit";

  // The whole text replaced by a bigger one after the saves.
  const std::u16string bigger = ManyLines(kManyLines / 2);
  ASSERT_TRUE(::dide::wintest::SetEditText(window_->Memo1().Handle(), bigger));
  EXPECT_TRUE(window_->Memo1().Text() == bigger);

  ASSERT_TRUE(::dide::wintest::SetEditText(window_->Memo1().Handle(), u""));
  ASSERT_TRUE(lines.SaveToFile(sys::FromWide(path.c_str()), TextEncoding::UTF8()).IsOk());
  EXPECT_TRUE(wintest::ReadBytes(path) == (Bytes{0xEF, 0xBB, 0xBF})) << "an empty editor";
}

TEST_F(BigTextTest, ClosedWithABigTextTheWindowIsHiddenAndLeftToTheExit) {
  ASSERT_NE(memo1_, nullptr);
  window_->Show(SW_SHOWNORMAL);
  ASSERT_TRUE(::dide::wintest::SetEditText(window_->Memo1().Handle(), ManyLines(kManyLines)));
  SendMessageW(handle_, WM_CLOSE, 0, 0);
  EXPECT_EQ(closes_, 1);
  MSG quit;
  EXPECT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the loop would end";
  EXPECT_TRUE(IsWindow(handle_)) << "not taken apart by the program";
  EXPECT_FALSE(IsWindowVisible(handle_)) << "gone from the screen at once";

  window_.reset();
  ASSERT_TRUE(IsWindow(handle_));
  // A message after the window object is gone reaches the default procedure
  // (which destroys a window on WM_CLOSE), not the close step.
  SendMessageW(handle_, WM_CLOSE, 0, 0);
  EXPECT_EQ(closes_, 1);
  EXPECT_FALSE(IsWindow(handle_));
}

TEST_F(BigTextTest, ClosedWithAFewLinesTheWindowIsDestroyed) {
  window_->Show(SW_SHOWNORMAL);
  ASSERT_TRUE(::dide::wintest::SetEditText(window_->Memo1().Handle(), ManyLines(100)));
  SendMessageW(handle_, WM_CLOSE, 0, 0);
  EXPECT_EQ(closes_, 1);
  EXPECT_FALSE(window_->Exists());
  EXPECT_FALSE(IsWindow(handle_));
}

}  // namespace
}  // namespace dide::ui::win32

// What the window shows, read back from its pixels: the status bar after the
// window changes size (no stale copy of the size grip may stay behind), and
// Japanese text in the editor whatever the system's code page (real glyphs,
// not the missing-glyph box). Runs in the Japanese and the Western pass.

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "WinTestSupport.h"
#include "sys/win32/Wide.h"
#include "ui/Application.h"
#include "ui/win32/CommonControls.h"
#include "ui/win32/MainWindow.h"

namespace dide::ui::win32 {
namespace {

struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
  friend bool operator==(const Picture&, const Picture&) = default;
  std::size_t Colours() const {
    return std::set<std::uint32_t>(pixels.begin(), pixels.end()).size();
  }
};

// The client area of `window` as it stands in the window's own surface.
Picture Capture(HWND window) {
  RECT client = {};
  GetClientRect(window, &client);
  Picture picture;
  picture.width = client.right;
  picture.height = client.bottom;
  HDC source = GetDC(window);
  HDC memory = CreateCompatibleDC(source);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = picture.width;
  info.bmiHeader.biHeight = -picture.height;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap && bits) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, picture.width, picture.height, source, 0, 0, SRCCOPY);
    GdiFlush();
    const auto* first = static_cast<const std::uint32_t*>(bits);
    picture.pixels.assign(first, first + std::size_t(picture.width) * picture.height);
    for (auto& pixel : picture.pixels)
      pixel &= 0xFFFFFF;
    SelectObject(memory, old);
    DeleteObject(bitmap);
  }
  DeleteDC(memory);
  ReleaseDC(window, source);
  return picture;
}

class WindowLook : public ::testing::Test {
 protected:
  WindowLook() {
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    window_ = std::make_unique<MainWindow>(GetModuleHandleW(nullptr));
    window_->SetHandlers(std::make_unique<NoHandlers>());
    window_->SetLeft(10);
    window_->SetTop(10);
    window_->SetWidth(320);
    window_->SetHeight(240);
    window_->Show(SW_SHOWNORMAL);
    Settle();
  }

  ~WindowLook() override {
    window_.reset();
    MSG quit;
    while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
  }

  struct NoHandlers final : FormHandlers {
    void FormShow() override {}
    void FormClose() override {}
  };

  HWND Handle() const { return FindWindowW(L"TForm1", sys::AsWide(kCaption)); }
  HWND Bar() const { return FindWindowExW(Handle(), nullptr, STATUSCLASSNAMEW, nullptr); }
  HWND Editor() const { return FindWindowExW(Handle(), nullptr, L"Edit", nullptr); }

  // Handles what is queued and paints what is invalid, as the loop would.
  void Settle() const {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    RedrawWindow(Handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  }

  std::unique_ptr<MainWindow> window_;
};

TEST_F(WindowLook, TheStatusBarIsWholeAfterEverySizeChange) {
  window_->StatusBar1().SetSimpleText(u"[UTF-8]");
  Settle();
  ASSERT_NE(Bar(), nullptr);
  struct Step {
    const char* what;
    int show;  // 0: a new width
    int width;
  };
  const Step steps[] = {
      {"wider", 0, 480},           {"wider again", 0, 700},
      {"narrower", 0, 400},        {"maximised", SW_MAXIMIZE, 0},
      {"restored", SW_RESTORE, 0}, {"wider after restoring", 0, 640},
  };
  for (const Step& step : steps) {
    if (step.show)
      ShowWindow(Handle(), step.show);
    else
      window_->SetWidth(step.width);
    Settle();
    const Picture shown = Capture(Bar());
    ASSERT_GT(shown.Colours(), 2u) << step.what << ": the capture shows the bar's text and grip";
    // The same bar painted from scratch at its new size.
    RedrawWindow(Bar(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    const Picture fresh = Capture(Bar());
    EXPECT_EQ(shown.width, fresh.width) << step.what;
    EXPECT_TRUE(shown == fresh) << step.what << ": pixels left over from before the size change";
  }
}

TEST_F(WindowLook, TheEditorFontHasJapaneseGlyphs) {
  EXPECT_EQ(GetACP(), wintest::ExpectedAnsiCodePage());
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(Editor(), WM_GETFONT, 0, 0));
  ASSERT_NE(font, nullptr);
  HDC dc = GetDC(Editor());
  HGDIOBJ old = SelectObject(dc, font);
  const std::wstring japanese = L"日本語のテキスト、漢字とカナ";
  std::vector<WORD> glyphs(japanese.size());
  ASSERT_NE(GetGlyphIndicesW(dc, japanese.c_str(), int(japanese.size()), glyphs.data(),
                             GGI_MARK_NONEXISTING_GLYPHS),
            GDI_ERROR);
  wchar_t face[LF_FACESIZE] = {};
  GetTextFaceW(dc, LF_FACESIZE, face);
  SelectObject(dc, old);
  ReleaseDC(Editor(), dc);
  for (std::size_t i = 0; i < glyphs.size(); ++i)
    EXPECT_NE(glyphs[i], 0xFFFF) << "no glyph for character " << i << " in "
                                 << wintest::Narrow(face);
}

TEST_F(WindowLook, JapaneseInTheEditorIsDrawnAsItsOwnGlyphs) {
  // A font without the glyphs draws every character as the same box: two
  // different characters must give two different pictures, and neither the
  // empty editor's.
  // The caret stays hidden, so that only the text can tell the pictures apart.
  HideCaret(Editor());
  auto picture_of = [&](const std::u16string& text) {
    EXPECT_TRUE(::dide::wintest::SetEditText(window_->Memo1().Handle(), text));
    InvalidateRect(Editor(), nullptr, TRUE);
    Settle();
    return Capture(Editor());
  };
  const Picture empty = picture_of(u"");
  const Picture a = picture_of(u"あ");
  const Picture kanji = picture_of(u"漢");
  EXPECT_FALSE(a == empty) << "nothing drawn for あ";
  EXPECT_FALSE(kanji == empty) << "nothing drawn for 漢";
  EXPECT_FALSE(a == kanji) << "あ and 漢 look the same: boxes";
}

TEST_F(WindowLook, OnAJapaneseSystemTheEditorFaceIsTheDefaultRequestsFace) {
  if (GetACP() != 932)
    GTEST_SKIP() << "the Japanese pass checks this";
  auto face_of = [&](HFONT font) {
    HDC dc = GetDC(Editor());
    HGDIOBJ old = SelectObject(dc, font);
    wchar_t face[LF_FACESIZE] = {};
    GetTextFaceW(dc, LF_FACESIZE, face);
    SelectObject(dc, old);
    ReleaseDC(Editor(), dc);
    return std::wstring(face);
  };
  HFONT by_default =
      CreateFontW(-13, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                  CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"メイリオ");
  ASSERT_NE(by_default, nullptr);
  const std::wstring expected = face_of(by_default);
  DeleteObject(by_default);
  EXPECT_EQ(face_of(reinterpret_cast<HFONT>(SendMessageW(Editor(), WM_GETFONT, 0, 0))), expected);
}

}  // namespace
}  // namespace dide::ui::win32

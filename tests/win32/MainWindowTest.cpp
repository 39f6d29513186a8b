// ui/win32 on its real controls, inside this process: what the window gives
// the application through the Form interface (bounds in every state, the
// editor, the status bar, the hidden buffer), when the handlers run, and the
// error box for an error that escapes one of them.

#include <gtest/gtest.h>

#include <atomic>
#include <cwchar>
#include <functional>
#include <string>
#include <thread>

#include "WinTestSupport.h"
#include "sys/win32/Wide.h"
#include "ui/Application.h"
#include "ui/win32/CommonControls.h"
#include "ui/win32/MainWindow.h"

namespace dide::ui::win32 {
namespace {

// Handlers that run what the test gives them.
class ScriptedHandlers final : public FormHandlers {
 public:
  // Both handlers start as empty functions, so a test sets just the one it needs. They are looked
  // up at each call, so a test can swap one between two messages, as the close test does.
  std::function<void()> on_show = [] {};
  std::function<void()> on_close = [] {};
  void FormShow() override { on_show(); }
  void FormClose() override { on_close(); }
};

class MainWindowTest : public ::testing::Test {
 protected:
  MainWindowTest() {
    // The status bar's window class has to be registered before the window that holds one is
    // created.
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    window_ = std::make_unique<MainWindow>(GetModuleHandleW(nullptr));
    auto handlers = std::make_unique<ScriptedHandlers>();
    // The window takes ownership of the handlers; the raw pointer kept here lets a test script
    // them and is good only while window_ lives.
    handlers_ = handlers.get();
    window_->SetHandlers(std::move(handlers));
  }

  ~MainWindowTest() override {
    // Destroying the window by hand, before the members go, puts its quit message in the queue in
    // time for the loop below to take it out.
    window_.reset();
    // The destroyed main window asked the loop to end; the next test starts
    // with an empty queue.
    MSG quit;
    while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
  }

  // Looked up afresh by class and caption at each call, so it works while the window is still
  // hidden.
  HWND Handle() const { return FindWindowW(L"TForm1", sys::AsWide(kCaption)); }

  // Handles what is queued, as the message loop would.
  static void Pump() {
    MSG message;
    // PeekMessageW does not wait: the loop ends as soon as the queue is empty, where GetMessageW
    // would block the test.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }

  std::unique_ptr<MainWindow> window_;
  ScriptedHandlers* handlers_ = nullptr;
};

Bounds Of(const Form& form) {
  return {form.Left(), form.Top(), form.Width(), form.Height()};
}

TEST_F(MainWindowTest, TheShowStepRunsOnceBeforeTheWindowIsVisible) {
  int shows = 0;
  // Starts as true so that a show step that never ran fails the check below instead of passing it.
  bool visible_during_show = true;
  handlers_->on_show = [&] {
    ++shows;
    visible_during_show = IsWindowVisible(Handle()) != FALSE;
  };
  ASSERT_NE(Handle(), nullptr);
  EXPECT_FALSE(IsWindowVisible(Handle())) << "created hidden";
  window_->Show(SW_SHOWNORMAL);
  EXPECT_EQ(shows, 1);
  EXPECT_FALSE(visible_during_show);
  EXPECT_TRUE(IsWindowVisible(Handle()));
}

TEST_F(MainWindowTest, SettingOneBoundChangesThatOneAlone) {
  window_->SetLeft(50);
  window_->SetTop(60);
  window_->SetWidth(320);
  window_->SetHeight(240);
  EXPECT_EQ(Of(*window_), (Bounds{50, 60, 320, 240}));
  window_->SetWidth(400);
  EXPECT_EQ(Of(*window_), (Bounds{50, 60, 400, 240}));
  // A negative left must come through unchanged: with width 400 the right edge is then 392, and
  // 392 - (-8) gives 400 again below.
  window_->SetLeft(-8);
  EXPECT_EQ(Of(*window_), (Bounds{-8, 60, 400, 240}));
  RECT outer = {};
  GetWindowRect(Handle(), &outer);
  EXPECT_EQ((Bounds{outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top}),
            Of(*window_))
      << "the bounds are the outer rectangle";
}

TEST_F(MainWindowTest, MinimisedTheBoundsAreTheNormalRectangleMaximisedTheMaximisedOne) {
  // The bounds are set inside the show step, so the check after Show also proves that showing the
  // window keeps what the handler set.
  handlers_->on_show = [&] {
    window_->SetLeft(100);
    window_->SetTop(110);
    window_->SetWidth(420);
    window_->SetHeight(330);
  };
  window_->Show(SW_SHOWNORMAL);
  const Bounds normal = {100, 110, 420, 330};
  ASSERT_EQ(Of(*window_), normal);

  ShowWindow(Handle(), SW_MAXIMIZE);
  Pump();
  ASSERT_TRUE(IsZoomed(Handle()));
  RECT maximised = {};
  GetWindowRect(Handle(), &maximised);
  EXPECT_EQ(Of(*window_), (Bounds{maximised.left, maximised.top, maximised.right - maximised.left,
                                  maximised.bottom - maximised.top}));

  ShowWindow(Handle(), SW_MINIMIZE);
  Pump();
  ASSERT_TRUE(IsIconic(Handle()));
  EXPECT_EQ(Of(*window_), normal) << "minimised after maximised: still the normal rectangle";

  // Set while minimised, a bound changes the rectangle the window is
  // restored to.
  window_->SetTop(20);
  // Setting a bound must not restore the window as a side effect; only the top changes, from 110
  // to 20.
  EXPECT_TRUE(IsIconic(Handle()));
  EXPECT_EQ(Of(*window_), (Bounds{100, 20, 420, 330}));
}

TEST_F(MainWindowTest, TheControlsAreInPlaceAtEverySize) {
  window_->Show(SW_SHOWNORMAL);
  HWND status = FindWindowExW(Handle(), nullptr, STATUSCLASSNAMEW, nullptr);
  ASSERT_NE(status, nullptr);
  // The heights follow by integer division: 240, 582 and 112. The bar is compared with the client
  // area the window really got, so the checks hold even if Windows limits a size.
  for (int width : {320, 777, 150}) {
    window_->SetWidth(width);
    window_->SetHeight(width * 3 / 4);
    Pump();
    RECT client = {}, bar = {};
    GetClientRect(Handle(), &client);
    GetWindowRect(status, &bar);
    // GetWindowRect answers in screen coordinates. Passing the rectangle as two points moves both
    // corners into the client area, whose origin is 0,0, so bottom and right can be compared
    // directly.
    MapWindowPoints(nullptr, Handle(), reinterpret_cast<POINT*>(&bar), 2);
    EXPECT_EQ(bar.bottom - bar.top, 19) << width;
    EXPECT_EQ(bar.bottom, client.bottom) << width;
    EXPECT_EQ(bar.right - bar.left, client.right) << width;
  }
}

TEST_F(MainWindowTest, TheEditorAndTheBufferHoldTheirTextsAndTheirFont) {
  EXPECT_EQ(window_->Memo1().Text(), u"Memo1");
  EXPECT_EQ(window_->MemoT().Text(), u"MemoT");
  // Characters outside ASCII, an empty line, a tab between spaces and a closing line break: each
  // must come back exactly.
  const std::u16string text = u"一行目\r\n\r\nline 3 \t end\r\n";
  for (EditControl* control : {&window_->Memo1(), &window_->MemoT()}) {
    ASSERT_TRUE(::dide::wintest::SetEditText(control->Handle(), text));
    EXPECT_EQ(control->Text(), text);
    ASSERT_TRUE(::dide::wintest::SetEditText(control->Handle(), u""));
    EXPECT_EQ(control->Text(), u"");
  }
  HWND memo1 = FindWindowExW(Handle(), nullptr, L"Edit", nullptr);
  ASSERT_NE(memo1, nullptr);
  LOGFONTW font = {};
  ASSERT_TRUE(GetObjectW(reinterpret_cast<HFONT>(SendMessageW(memo1, WM_GETFONT, 0, 0)),
                         sizeof font, &font));
  EXPECT_EQ(font.lfHeight, -13);
  EXPECT_EQ(std::wstring(font.lfFaceName), L"メイリオ");
  EXPECT_EQ(font.lfWeight, FW_NORMAL);
}

TEST_F(MainWindowTest, ALoadDrawnOnceLeavesTheBufferHidden) {
  // IsWindowVisible also looks at the parents, so in a hidden main window both edits would count
  // as hidden and the checks below would tell nothing.
  window_->Show(SW_SHOWNORMAL);
  HWND memo1 = FindWindowExW(Handle(), nullptr, L"Edit", nullptr);
  // The search resumes after the first edit, which gives the second one, the buffer.
  HWND memot = FindWindowExW(Handle(), memo1, L"Edit", nullptr);
  ASSERT_NE(memot, nullptr);
  for (EditControl* control : {&window_->Memo1(), &window_->MemoT()}) {
    std::byte x[] = {std::byte{'x'}};
    const LoadResult loaded = control->Load(TextEncoding::UTF8(), x);
    ASSERT_TRUE(loaded.taken && loaded.complete);
  }
  EXPECT_TRUE(IsWindowVisible(memo1));
  EXPECT_FALSE(IsWindowVisible(memot));
  EXPECT_EQ(window_->Memo1().Text(), u"x");
}

// The text a simple status bar shows, as the control gives it back: Windows
// answers for SB_SIMPLEID, Wine for part 0.
std::wstring SimpleTextOf(HWND bar) {
  // When both parts report length 0 the text is simply empty, and the result is an empty string.
  // For "[BigEndianUnicode]" the length is 18, so 19 characters are allocated to leave room for
  // the terminator, and the resize cuts back to 18.
  WPARAM part = SB_SIMPLEID;
  if (LOWORD(SendMessageW(bar, SB_GETTEXTLENGTHW, part, 0)) == 0)
    part = 0;
  std::wstring text(LOWORD(SendMessageW(bar, SB_GETTEXTLENGTHW, part, 0)) + 1, L'\0');
  SendMessageW(bar, SB_GETTEXTW, part, reinterpret_cast<LPARAM>(text.data()));
  text.resize(wcsnlen(text.c_str(), text.size() - 1));
  return text;
}

TEST_F(MainWindowTest, TheStatusBarShowsOneSimpleText) {
  HWND status = FindWindowExW(Handle(), nullptr, STATUSCLASSNAMEW, nullptr);
  window_->StatusBar1().SetSimpleText(u"[BigEndianUnicode]");
  EXPECT_EQ(SimpleTextOf(status), L"[BigEndianUnicode]");
  EXPECT_TRUE(SendMessageW(status, SB_ISSIMPLE, 0, 0));
  window_->StatusBar1().SetSimpleText(u"");
  EXPECT_EQ(SimpleTextOf(status), L"");
}

// Waits for the error box on another thread, reads it and dismisses it.
class ErrorBoxWatcher {
 public:
  // Must be constructed before the step that fails: the error box is modal and holds the test's
  // thread until this one dismisses it.
  ErrorBoxWatcher()
      : thread_([this] {
          // Up to 500 looks, 10 ms apart, so about five seconds; after that the thread gives up
          // and Appeared() stays false.
          for (int i = 0; i < 500 && !box_; ++i) {
            box_ = FindWindowW(L"#32770", sys::AsWide(kApplicationTitle));
            if (!box_)
              Sleep(10);
          }
          if (!box_)
            return;
          for (HWND child = GetWindow(box_, GW_CHILD); child;
               child = GetWindow(child, GW_HWNDNEXT)) {
            wchar_t text[256] = {};
            GetWindowTextW(child, text, 256);
            if (GetWindowLongPtrW(child, GWL_STYLE) & SS_ICON)
              has_icon_ = true;
            if (std::wstring(text) == L"the disk is on fire")
              found_message_ = true;
          }
          // Acts as a press of OK, which ends the box's own loop and lets the blocked call return.
          // It comes last because the children are gone once the box closes.
          PostMessageW(box_, WM_COMMAND, IDOK, 0);
        }) {}
  // Destroying a std::thread that is still joinable ends the process, so a test that leaves early
  // is joined here.
  ~ErrorBoxWatcher() {
    if (thread_.joinable())
      thread_.join();
  }
  // The two bool results are plain fields written by the thread; read them only after this join.
  void Join() { thread_.join(); }
  bool Appeared() const { return box_ != nullptr; }
  bool ShowedTheMessage() const { return found_message_; }
  bool HadAnIcon() const { return has_icon_; }

 private:
  std::atomic<HWND> box_ = nullptr;
  bool found_message_ = false;
  bool has_icon_ = false;
  // Declared last because members are initialised in this order: the thread starts at once and
  // uses the fields above.
  std::thread thread_;
};

TEST_F(MainWindowTest, AnErrorEscapingTheShowStepIsShownAndTheWindowStillAppears) {
  handlers_->on_show = [] { throw std::runtime_error("the disk is on fire"); };
  ErrorBoxWatcher watcher;
  window_->Show(SW_SHOWNORMAL);
  watcher.Join();
  EXPECT_TRUE(watcher.Appeared()) << "an error box captioned with the application title";
  EXPECT_TRUE(watcher.ShowedTheMessage());
  EXPECT_TRUE(watcher.HadAnIcon());
  EXPECT_TRUE(IsWindowVisible(Handle()));
}

TEST_F(MainWindowTest, AnErrorEscapingTheCloseStepKeepsTheWindowOpen) {
  window_->Show(SW_SHOWNORMAL);
  handlers_->on_close = [] { throw std::runtime_error("the disk is on fire"); };
  {
    ErrorBoxWatcher watcher;
    // SendMessageW returns only once the handler has finished, box included, so the watcher must
    // already be running.
    SendMessageW(Handle(), WM_CLOSE, 0, 0);
    watcher.Join();
    EXPECT_TRUE(watcher.Appeared());
    EXPECT_TRUE(watcher.ShowedTheMessage());
  }
  EXPECT_TRUE(window_->Exists());
  // A second close, whose handler succeeds, shows that the failed one left the window able to
  // close.
  int closes = 0;
  handlers_->on_close = [&] { ++closes; };
  SendMessageW(Handle(), WM_CLOSE, 0, 0);
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(window_->Exists());
  MSG quit;
  EXPECT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the loop would end";
}

TEST_F(MainWindowTest, TheEndOfTheSessionRunsTheCloseStepOnceAndEnds) {
  window_->Show(SW_SHOWNORMAL);
  int closes = 0;
  handlers_->on_close = [&] { ++closes; };
  EXPECT_EQ(SendMessageW(Handle(), WM_QUERYENDSESSION, 0, 0), TRUE);
  EXPECT_EQ(closes, 0) << "asking is not ending";
  SendMessageW(Handle(), WM_ENDSESSION, FALSE, 0);
  EXPECT_EQ(closes, 0) << "a cancelled end changes nothing";
  EXPECT_TRUE(window_->Exists());
  SendMessageW(Handle(), WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
  // Still one: destroying the window at the session's end must not run the close step a second
  // time.
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(window_->Exists());
}

}  // namespace
}  // namespace dide::ui::win32

// The real dide.exe under Windows (Wine), driven from outside: the window and
// its controls, the launcher's show states, the placement file, the working
// file and its encodings, the keys the window takes, every way of closing
// it, the end of the session, files that other programs hold, rewrite or
// that carry attributes, two windows from one folder, and a full disk, where
// the error box keeps the window open. Every test starts its own copy of the program in a fresh
// folder and checks the bytes it leaves behind.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/win32/DideProcess.h"
#include "ui/win32/CommonControls.h"

namespace dide::wintest {
namespace {

// The window title joins its parts with the full-width sign U+FF0D, while the error box checked
// further down has an ASCII hyphen between spaces, so the two titles are separate strings and must
// not share this constant.
constexpr wchar_t kCaption[] = L"Dide－ヌポラテ";
const Bytes kUtf8Mark = {0xEF, 0xBB, 0xBF};

// Takes the bytes of the string as they stand, with no line-end or encoding conversion, so
// expected CR LF pairs have to be spelled out, and a Japanese literal stands for its UTF-8 bytes.
Bytes Text(const std::string& text) {
  return Bytes(text.begin(), text.end());
}
// The left side is taken by value and grown, so a constant such as kUtf8Mark can stand there and
// stays three bytes long.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The placement file exactly as the program writes it.
Bytes DatBytes(const Rect& r) {
  // Four decimal lines follow the mark: left, top, then width and height rather than the right and
  // bottom edges, and the last line is ended too. The default bounds give EF BB BF and then "50",
  // "50", "320", "240", each with CR LF, 21 bytes in all.
  return kUtf8Mark + Text(std::to_string(r.left) + "\r\n" + std::to_string(r.top) + "\r\n" +
                          std::to_string(r.width) + "\r\n" + std::to_string(r.height) + "\r\n");
}

// What the program falls back on. The fallback also works per value: a placement file of two
// lines, 10 and 20, opens at {10, 20, 320, 240}.
constexpr Rect kDefaultBounds = {50, 50, 320, 240};

// A program run that ends by a close request, checked to exit with 0.
void CloseAndExpectExit(DideProcess& dide) {
  // Posted rather than sent, so the test does not wait inside the program's window procedure; a
  // close that stops at an error box would otherwise hold the test as well. The process has ended
  // when the wait succeeds, so callers check the files after this call.
  PostMessageW(dide.Window(), WM_CLOSE, 0, 0);
  EXPECT_EQ(dide.WaitForExit(), 0u);
}

// The program's box as it showed: its caption and its text.
struct Box {
  std::wstring caption;
  std::wstring text;
  bool over_the_window = false;  // the main window was visible behind it
};

// Waits for the program's box, reads it and answers it with OK; an empty
// caption, with the test failed, when none opens.
Box AnswerBox(DideProcess& dide) {
  Box read;
  if (!WaitUntil([&] { return dide.ErrorBox() != nullptr; })) {
    ADD_FAILURE() << "no box";
    return read;
  }
  const HWND box = dide.ErrorBox();
  wchar_t caption[64] = {};
  GetWindowTextW(box, caption, 64);
  read.caption = caption;
  wchar_t text[4096] = {};
  GetDlgItemTextW(box, 0xFFFF, text, 4096);  // the message box's text
  read.text = text;
  read.over_the_window = IsWindowVisible(dide.Window()) != FALSE;
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  EXPECT_TRUE(WaitUntil([&] { return dide.ErrorBox() == nullptr; })) << "the box stays";
  return read;
}

// The user's language first: Japanese in the pass with the Japanese locale
// (code page 932), English in the Western one.
void ExpectUsersLanguageFirst(const Box& box, const std::wstring& japanese,
                              const std::wstring& english) {
  const std::size_t ja = box.text.find(japanese);
  const std::size_t en = box.text.find(english);
  ASSERT_NE(ja, std::wstring::npos) << Narrow(box.text);
  ASSERT_NE(en, std::wstring::npos) << Narrow(box.text);
  EXPECT_EQ(ja < en, ExpectedAnsiCodePage() == 932) << Narrow(box.text);
}

// The box of the show step: the file named, left as it is, kept at close
// if the user types.
void ExpectNotShownInFullBox(DideProcess& dide, const std::wstring& why) {
  const Box box = AnswerBox(dide);
  EXPECT_EQ(box.caption, L"Dide - ヌポラテ");
  EXPECT_TRUE(box.over_the_window);
  for (const std::wstring& part :
       {dide.WorkingFile(), dide.WorkingFile() + L".bak", std::wstring(L"そのまま残ります"),
        std::wstring(L"left as it is"), why}) {
    EXPECT_NE(box.text.find(part), std::wstring::npos)
        << Narrow(part) << " is not in: " << Narrow(box.text);
  }
  ExpectUsersLanguageFirst(box, L"何も入力しなければ", L"As long as you type nothing");
}

// A close whose text went to the backup name: the box names it, then the
// program ends.
void CloseAndExpectTheBackupBox(DideProcess& dide, const std::wstring& why) {
  PostMessageW(dide.Window(), WM_CLOSE, 0, 0);
  const Box box = AnswerBox(dide);
  EXPECT_EQ(box.caption, L"Dide - ヌポラテ");
  EXPECT_TRUE(box.over_the_window);
  for (const std::wstring& part :
       {dide.WorkingFile(), dide.WorkingFile() + L".bak", std::wstring(L"保存できませんでした"),
        std::wstring(L"could not be saved in"), why}) {
    EXPECT_NE(box.text.find(part), std::wstring::npos)
        << Narrow(part) << " is not in: " << Narrow(box.text);
  }
  ExpectUsersLanguageFirst(box, L"テキストを", L"Your text");
  EXPECT_EQ(dide.WaitForExit(), 0u);
}

// Posting returns before the command has been carried out, so a caller that needs the new state
// polls for it with WaitUntil.
void SysCommand(DideProcess& dide, WPARAM command) {
  PostMessageW(dide.Window(), WM_SYSCOMMAND, command, 0);
}

// --- The window and its controls ----------------------------------------------

TEST(DideWindow, FirstStartShowsTheEmptyWindowAtTheDefaultBounds) {
  // The folder is declared before the process in these tests, so it is destroyed after it and
  // outlasts the program that works in it.
  TempFolder dir;
  DideProcess dide(dir);
  ASSERT_TRUE(dide.Start());
  EXPECT_EQ(dide.ClassName(), L"TForm1");
  EXPECT_EQ(dide.Caption(), kCaption);
  EXPECT_EQ(dide.WindowRect(), kDefaultBounds) << ToString(dide.WindowRect());
  EXPECT_EQ(dide.EditorText(), L"");
  EXPECT_EQ(dide.StatusText(), L"");
  CloseAndExpectExit(dide);
  // The placement file is written at a close even when the window was never moved.
  EXPECT_EQ(ReadBytes(dide.DatFile()), DatBytes(kDefaultBounds));
  EXPECT_EQ(ReadBytes(dide.WorkingFile()), Bytes{}) << "a missing working file is created";
}

TEST(DideWindow, ControlsHaveTheirSettings) {
  TempFolder dir;
  DideProcess dide(dir);
  ASSERT_TRUE(dide.Start());
  const HWND window = dide.Window();
  // A top-level window with its own taskbar button: no owner, the
  // overlapped frame. (Its icon shows in the screenshot of the test run;
  // Wine gives no other process a window's class icon.)
  EXPECT_EQ(GetWindow(window, GW_OWNER), nullptr);
  // WS_OVERLAPPEDWINDOW is several style bits together, so the masked value is compared with the
  // whole set; a plain non-zero test would pass with one of them.
  EXPECT_EQ(GetWindowLongPtrW(window, GWL_STYLE) & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW);

  ASSERT_NE(dide.Editor(), nullptr);
  const LONG_PTR editor = GetWindowLongPtrW(dide.Editor(), GWL_STYLE);
  // The bits are checked one at a time so that a failure names the missing one.
  for (LONG_PTR bit : {LONG_PTR{ES_MULTILINE}, LONG_PTR{ES_AUTOHSCROLL}, LONG_PTR{WS_HSCROLL},
                       LONG_PTR{WS_VSCROLL}, LONG_PTR{WS_TABSTOP}, LONG_PTR{ES_WANTRETURN}}) {
    EXPECT_EQ(editor & bit, bit) << "editor style bit " << bit;
  }
  EXPECT_EQ(editor & ES_READONLY, 0);
  EXPECT_EQ(editor & ES_NOHIDESEL, 0) << "the selection hides without the focus";
  EXPECT_TRUE(GetWindowLongPtrW(dide.Editor(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
  // EM_SETLIMITTEXT 0 lifts the limit on typed text as far as it goes.
  DWORD_PTR limit = 0;
  // The timeout keeps a program that hangs from stopping the test run. Without an answer the limit
  // stays 0 and the next check fails.
  SendMessageTimeoutW(dide.Editor(), EM_GETLIMITTEXT, 0, 0, SMTO_ABORTIFHUNG, 5000, &limit);
  EXPECT_GE(limit, 0x7FFFFFFEu);
  EXPECT_EQ(dide.FocusedWindow(), dide.Editor());

  ASSERT_NE(dide.Buffer(), nullptr) << "MemoT is a real control";
  const LONG_PTR buffer = GetWindowLongPtrW(dide.Buffer(), GWL_STYLE);
  EXPECT_FALSE(IsWindowVisible(dide.Buffer()));
  EXPECT_EQ(buffer & WS_TABSTOP, 0);
  EXPECT_EQ(buffer & ES_MULTILINE, ES_MULTILINE);
  EXPECT_EQ(buffer & ES_AUTOHSCROLL, ES_AUTOHSCROLL) << "MemoT does not wrap";

  ASSERT_NE(dide.StatusBar(), nullptr);
  EXPECT_TRUE(dide.StatusBarIsSimple());
  EXPECT_TRUE(GetWindowLongPtrW(dide.StatusBar(), GWL_STYLE) & SBARS_SIZEGRIP);
  CloseAndExpectExit(dide);
}

TEST(DideWindow, StatusBarStays19PxAtTheBottomAndTheEditorFillsTheRest) {
  TempFolder dir;
  DideProcess dide(dir);
  ASSERT_TRUE(dide.Start());
  // The last entry decides what the placement file must hold at the end. Its width of 150 is below
  // the 200 that a placement file of zero size opens with, so that minimum does not apply to a
  // window resized while it is open.
  const Rect sizes[] = {{40, 30, 320, 240}, {0, 0, 900, 700}, {10, 10, 150, 120}};
  for (const Rect& size : sizes) {
    SetWindowPos(dide.Window(), nullptr, size.left, size.top, size.width, size.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    // The window belongs to another process, so the positions of its children are read only after
    // this step.
    dide.Sync();
    EXPECT_EQ(dide.WindowRect(), size);
    const Rect client = dide.ClientRect();
    // Child rectangles are in client coordinates. With a client area 200 high, the bar starts at
    // 181 and is 19 high, and the editor covers 0 to 181, so the two meet without a gap or an
    // overlap.
    EXPECT_EQ(dide.ChildRect(dide.StatusBar()), (Rect{0, client.height - 19, client.width, 19}))
        << ToString(size);
    EXPECT_EQ(dide.ChildRect(dide.Editor()), (Rect{0, 0, client.width, client.height - 19}))
        << ToString(size);
  }
  CloseAndExpectExit(dide);
  EXPECT_EQ(ReadBytes(dide.DatFile()), DatBytes({10, 10, 150, 120}));
}

// --- The keys the window takes ------------------------------------------------

TEST(DideKeys, TabAndShiftTabInsertNothingAndLeaveTheFocusInTheEditor) {
  TempFolder dir;
  DideProcess dide(dir);
  ASSERT_TRUE(dide.Start());
  dide.Type(L"a");
  dide.PressKey(VK_TAB);
  dide.Type(L"b");
  dide.PressKey(VK_TAB, /*shift=*/true);
  // Each typed letter waits behind the keys before it in the input queue,
  // so once "c" is in, both Tabs have been handled.
  dide.Type(L"c");
  EXPECT_TRUE(WaitUntil([&] { return dide.EditorText() == L"abc"; })) << Narrow(dide.EditorText());
  EXPECT_EQ(dide.FocusedWindow(), dide.Editor());
  // Return still has to insert a CR LF after the two Tabs, which shows that the window takes the
  // Tab key and not every key that could mean something to a dialog.
  dide.PressKey(VK_RETURN);
  dide.Type(L"d");
  EXPECT_TRUE(WaitUntil([&] { return dide.EditorText() == L"abc\r\nd"; }))
      << Narrow(dide.EditorText());
  CloseAndExpectExit(dide);
  // With no working file at the start, plain ASCII text is saved without a mark.
  EXPECT_EQ(ReadBytes(dide.WorkingFile()), Text("abc\r\nd"));
}

TEST(DideKeys, CtrlTabIsLeftToTheEditor) {
  TempFolder dir;
  DideProcess dide(dir);
  ASSERT_TRUE(dide.Start());
  dide.Type(L"a");
  dide.PressKey(VK_TAB, false, /*control=*/true);
  dide.Type(L"b");
  // What the standard edit control does with Ctrl+Tab is its own affair
  // (Wine's inserts nothing); the window does not take it as a focus move.
  EXPECT_TRUE(WaitUntil([&] {
    const std::wstring text = dide.EditorText();
    return text == L"ab" || text == L"a\tb";
  })) << Narrow(dide.EditorText());
  EXPECT_EQ(dide.FocusedWindow(), dide.Editor());
  CloseAndExpectExit(dide);
}

// --- Closing ------------------------------------------------------------------

TEST(DideClose, EveryCloseRequestRunsTheCloseStep) {
  // The lambdas capture nothing and so convert to plain function pointers; each gets the process
  // that the loop below has just started.
  const struct {
    const char* what;
    void (*close)(DideProcess&);
  } requests[] = {
      {"WM_CLOSE from another program",
       [](DideProcess& d) { PostMessageW(d.Window(), WM_CLOSE, 0, 0); }},
      {"the system menu's Close, as the title bar and the taskbar send it",
       [](DideProcess& d) { SysCommand(d, SC_CLOSE); }},
      {"Alt+F4", [](DideProcess& d) { d.PressKey(VK_F4, false, false, /*alt=*/true); }},
      {"a click on the close button",
       [](DideProcess& d) { EXPECT_TRUE(d.ClickFramePart(HTCLOSE)) << "no close button"; }},
  };
  for (const auto& request : requests) {
    // A fresh folder for each request, so files left by one way of closing cannot satisfy the
    // checks of the next.
    TempFolder dir;
    DideProcess dide(dir);
    ASSERT_TRUE(dide.Start());
    dide.Type(L"typed");
    ASSERT_TRUE(WaitUntil([&] { return dide.EditorText() == L"typed"; })) << request.what;
    // The bounds differ from the default ones, so the placement check below fails if the close
    // wrote no file or wrote the starting rectangle.
    SetWindowPos(dide.Window(), nullptr, 60, 70, 330, 250, SWP_NOZORDER | SWP_NOACTIVATE);
    request.close(dide);
    EXPECT_EQ(dide.WaitForExit(), 0u) << request.what;
    EXPECT_EQ(ReadBytes(dide.WorkingFile()), Text("typed")) << request.what;
    EXPECT_EQ(ReadBytes(dide.DatFile()), DatBytes({60, 70, 330, 250})) << request.what;
  }
}

TEST(DideClose, EndOfTheSessionSavesBothFilesAndEndsTheProgram) {
  TempFolder dir;
  DideProcess dide(dir);
  // Both files have to be there before the start, because the program reads them while it brings
  // up its window.
  WriteBytes(dide.WorkingFile(), Text("old"));
  WriteBytes(dide.DatFile(), DatBytes({100, 100, 400, 300}));
  ASSERT_TRUE(dide.Start());
  dide.Type(L"new ");
  // The caret is at the start of the loaded text, so typing "new " in front of "old" gives "new
  // old".
  ASSERT_TRUE(WaitUntil([&] { return dide.EditorText() == L"new old"; }));
  SetWindowPos(dide.Window(), nullptr, 120, 110, 420, 310, SWP_NOZORDER | SWP_NOACTIVATE);
  DWORD_PTR may_end = 0;
  // This message only asks whether the session may end; the one after it says that it does.
  // Windows sends them in this order, and the test keeps to it.
  ASSERT_TRUE(SendMessageTimeoutW(dide.Window(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF,
                                  SMTO_ABORTIFHUNG, 10000, &may_end));
  EXPECT_EQ(may_end, static_cast<DWORD_PTR>(TRUE));
  DWORD_PTR ignored = 0;
  // The result is not checked, since the program may end while it handles this message and never
  // answer. The exit code and the two files decide instead.
  SendMessageTimeoutW(dide.Window(), WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG,
                      10000, &ignored);
  EXPECT_EQ(dide.WaitForExit(), 0u);
  EXPECT_EQ(ReadBytes(dide.WorkingFile()), Text("new old"));
  EXPECT_EQ(ReadBytes(dide.DatFile()), DatBytes({120, 110, 420, 310}));
}

TEST(DideClose, ACancelledEndOfTheSessionChangesNothing) {
  TempFolder dir;
  DideProcess dide(dir);
  WriteBytes(dide.WorkingFile(), Text("old"));
  ASSERT_TRUE(dide.Start());
  dide.Type(L"x");
  ASSERT_TRUE(WaitUntil([&] { return dide.EditorText() == L"xold"; }));
  DWORD_PTR result = 0;
  SendMessageTimeoutW(dide.Window(), WM_QUERYENDSESSION, 0, 0, SMTO_ABORTIFHUNG, 10000, &result);
  // FALSE in the first parameter tells the window that the session goes on after all, so the
  // program must keep running.
  SendMessageTimeoutW(dide.Window(), WM_ENDSESSION, FALSE, 0, SMTO_ABORTIFHUNG, 10000, &result);
  dide.Sync();
  EXPECT_FALSE(dide.HasExited());
  // Neither the question nor the cancelled end may save: the file still holds "old" although the
  // editor shows "xold", and no placement file has appeared. The ordinary close below then has to
  // save as usual, so the cancelled end must leave no state behind that blocks it.
  EXPECT_EQ(ReadBytes(dide.WorkingFile()), Text("old"));
  EXPECT_FALSE(Exists(dide.DatFile()));
  CloseAndExpectExit(dide);
  EXPECT_EQ(ReadBytes(dide.WorkingFile()), Text("xold"));
}

// --- The launcher's show state and the window's bounds -------------------------

TEST(DideBounds, TheLaunchersShowStateIsTheFirstState) {
  const Rect saved = {100, 90, 400, 300};
  const struct {
    const char* what;
    // The value given to Start; -1 is the row for a launcher that makes no request.
    int show;
    // The state expected once the program is up. The last two rows show that a request other than
    // maximised or minimised without activation ends in a normal, active window.
    bool minimised, maximised, active;
  } cases[] = {
      {"no request", -1, false, false, true},
      {"normal", SW_SHOWNORMAL, false, false, true},
      {"maximised", SW_SHOWMAXIMIZED, false, true, true},
      {"minimised without activation", SW_SHOWMINNOACTIVE, true, false, false},
      {"minimised and activated: any other request shows it normally", SW_SHOWMINIMIZED, false,
       false, true},
      {"shown without activation: also normal", SW_SHOWNOACTIVATE, false, false, true},
  };
  for (const auto& c : cases) {
    TempFolder dir;
    DideProcess dide(dir);
    WriteBytes(dide.WorkingFile(), Text("loaded"));
    WriteBytes(dide.DatFile(), DatBytes(saved));
    ASSERT_TRUE(dide.Start(c.show));
    // The comparison with FALSE turns a BOOL, which may be any non-zero number, into a bool that
    // can be compared with the table.
    EXPECT_EQ(IsIconic(dide.Window()) != FALSE, c.minimised) << c.what;
    EXPECT_EQ(IsZoomed(dide.Window()) != FALSE, c.maximised) << c.what;
    EXPECT_EQ(GetForegroundWindow() == dide.Window(), c.active) << c.what;
    // The show step ran before the window appeared, whatever the state.
    EXPECT_EQ(dide.EditorText(), L"loaded") << c.what;
    EXPECT_EQ(dide.StatusText(), L"[ANSI]") << c.what;
    // Restoring shows which normal rectangle lies under the minimised or maximised state. In the
    // rows that are already normal the wait below is met at once.
    SysCommand(dide, SC_RESTORE);
    EXPECT_TRUE(WaitUntil([&] { return !IsIconic(dide.Window()) && !IsZoomed(dide.Window()); }))
        << c.what;
    EXPECT_EQ(dide.WindowRect(), saved) << c.what << ": " << ToString(dide.WindowRect());
    CloseAndExpectExit(dide);
    EXPECT_EQ(ReadBytes(dide.DatFile()), DatBytes(saved)) << c.what;
  }
}

TEST(DideBounds, AMovedAndResizedWindowReopensWhereItWas) {
  TempFolder dir;
  // The left edge lies 8 pixels off the screen on purpose: a window that can still be reached is
  // reopened exactly there and not pushed inside.
  const Rect moved = {-8, 0, 700, 500};
  {
    DideProcess dide(dir);
    ASSERT_TRUE(dide.Start());
    SetWindowPos(dide.Window(), nullptr, moved.left, moved.top, moved.width, moved.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    dide.Sync();
    CloseAndExpectExit(dide);
    EXPECT_EQ(ReadBytes(dide.DatFile()), DatBytes(moved));
  }
  // Only the program is deleted. The placement file stays in the folder and is what the second run
  // has to open from.
  DeleteFileW((dir / L"dide.exe").c_str());
  DideProcess again(dir);
  ASSERT_TRUE(again.Start());
  EXPECT_EQ(again.WindowRect(), moved) << ToString(again.WindowRect());
  CloseAndExpectExit(again);
}

TEST(DideBounds, ClosedMaximisedItRecordsTheMaximisedRectangleAndReopensNormalOverIt) {
  TempFolder dir;
  Rect maximised = {};
  {
    DideProcess dide(dir);
    WriteBytes(dide.DatFile(), DatBytes({100, 100, 400, 300}));
    ASSERT_TRUE(dide.Start());
    SysCommand(dide, SC_MAXIMIZE);
    ASSERT_TRUE(WaitUntil([&] { return IsZoomed(dide.Window()) != FALSE; }));
    dide.Sync();
    maximised = dide.WindowRect();
    // The saved width was 400, so this makes sure that the window really grew; without it, a
    // window that never changed size would pass the comparisons that follow.
    EXPECT_GT(maximised.width, 400);
    CloseAndExpectExit(dide);
    EXPECT_EQ(ReadBytes(dide.DatFile()), DatBytes(maximised));
  }
  DeleteFileW((dir / L"dide.exe").c_str());
  DideProcess again(dir);
  ASSERT_TRUE(again.Start());
  // The placement file holds four numbers and nothing about the state, so a window closed
  // maximised comes back as a normal one of that large size.
  EXPECT_FALSE(IsZoomed(again.Window()));
  EXPECT_EQ(again.WindowRect(), maximised) << ToString(again.WindowRect());
  CloseAndExpectExit(again);
}

TEST(DideBounds, ClosedMinimisedItRecordsTheNormalRectangleAlsoAfterMaximising) {
  const Rect normal = {110, 120, 430, 330};
  // The second pass goes from maximised to minimised. The normal rectangle must be recorded then
  // too, not the maximised one, although a close while maximised does record the maximised one.
  for (bool maximise_first : {false, true}) {
    TempFolder dir;
    DideProcess dide(dir);
    WriteBytes(dide.DatFile(), DatBytes(normal));
    ASSERT_TRUE(dide.Start());
    if (maximise_first) {
      SysCommand(dide, SC_MAXIMIZE);
      ASSERT_TRUE(WaitUntil([&] { return IsZoomed(dide.Window()) != FALSE; }));
    }
    SysCommand(dide, SC_MINIMIZE);
    ASSERT_TRUE(WaitUntil([&] { return IsIconic(dide.Window()) != FALSE; }));
    dide.Sync();
    CloseAndExpectExit(dide);
    EXPECT_EQ(ReadBytes(dide.DatFile()), DatBytes(normal)) << "maximised first: " << maximise_first;
  }
}

TEST(DideBounds, PlacementFilesAreReadLineByLine) {
  // Lines count by position. An empty second line is a top of 0 and does not move the later lines
  // up, lines after the fourth are ignored, and missing ones keep their default. In the malformed
  // row "abc" gives 0, "$64" is hexadecimal and gives 100, "   300" gives 300 and "260" needs no
  // line end, hence {0, 100, 300, 260}. Ill-formed UTF-8 drops the whole file: the readable "1" is
  // not used and the left edge stays 50.
  const struct {
    const char* what;
    Bytes dat;
    Rect expected;
  } cases[] = {
      {"two lines", Text("10\r\n20\r\n"), {10, 20, 320, 240}},
      {"six lines", Text("1\r\n2\r\n300\r\n200\r\n9\r\n9\r\n"), {1, 2, 300, 200}},
      {"an empty second line", Text("10\r\n\r\n400\r\n300\r\n"), {10, 0, 400, 300}},
      {"malformed and unusual numbers", Text("abc\r\n$64\r\n   300\r\n260"), {0, 100, 300, 260}},
      {"UTF-16 with LF ends",
       Bytes{0xFF, 0xFE} + Bytes{'3', 0,   '0', 0,   '\n', 0,    '4', 0,   '0', 0,   '\n', 0,   '3',
                                 0,   '5', 0,   '0', 0,    '\n', 0,   '2', 0,   '5', 0,    '0', 0},
       {30, 40, 350, 250}},
      {"only the mark", kUtf8Mark, kDefaultBounds},
      {"zero bytes", Bytes{}, kDefaultBounds},
      {"ill-formed UTF-8", kUtf8Mark + Bytes{'1', 0x80, '\r', '\n'}, kDefaultBounds},
  };
  for (const auto& c : cases) {
    TempFolder dir;
    DideProcess dide(dir);
    WriteBytes(dide.DatFile(), c.dat);
    ASSERT_TRUE(dide.Start());
    EXPECT_EQ(dide.WindowRect(), c.expected) << c.what << ": " << ToString(dide.WindowRect());
    CloseAndExpectExit(dide);
    // Whatever encoding, line ends or number of lines were read, the close writes the one standard
    // form of the bounds in use.
    EXPECT_EQ(ReadBytes(dide.DatFile()), DatBytes(c.expected)) << c.what;
  }
}

// The work area of the monitor that holds the point, as the program sees it.
Rect WorkAreaAt(POINT point) {
  MONITORINFO info = {};
  // GetMonitorInfoW fails unless the size is filled in first.
  info.cbSize = sizeof info;
  GetMonitorInfoW(MonitorFromPoint(point, MONITOR_DEFAULTTOPRIMARY), &info);
  const RECT& work = info.rcWork;
  // Edges become a size here, because Rect holds width and height: edges 0, 0, 1024 and 768 give
  // {0, 0, 1024, 768}, and a work area that starts at top 30 is 738 high.
  return {work.left, work.top, work.right - work.left, work.bottom - work.top};
}

TEST(DideBounds, PlacementFilesThatLeaveTheWindowOutOfReachOpenItOnTheMonitor) {
  const Rect work = WorkAreaAt({0, 0});
  // The expected rectangles hold only on a work area larger than the windows in the table, so a
  // smaller screen stops the test here.
  ASSERT_GT(work.width, 640);
  ASSERT_GT(work.height, 480);
  const int right = work.left + work.width;
  const int bottom = work.top + work.height;
  // On a work area of 1024 by 768 at the origin, a left of 90000 with width 400 is brought back to
  // 624, and a top of 90000 with height 300 to 468. Sizes of zero or less become 200 by 120, and
  // sizes larger than the work area shrink to it. The last row sticks out by a few pixels and is
  // still reachable, so it is not changed.
  const struct {
    const char* what;
    Bytes dat;
    Rect expected;
  } cases[] = {
      {"off the right", Text("90000\r\n100\r\n400\r\n300\r\n"), {right - 400, 100, 400, 300}},
      {"off the left", Text("-90000\r\n100\r\n400\r\n300\r\n"), {work.left, 100, 400, 300}},
      {"off the top", Text("100\r\n-90000\r\n400\r\n300\r\n"), {100, work.top, 400, 300}},
      {"off the bottom", Text("100\r\n90000\r\n400\r\n300\r\n"), {100, bottom - 300, 400, 300}},
      {"zero size", Text("0\r\n0\r\n0\r\n0\r\n"), {0, 0, 200, 120}},
      {"negative sizes", Text("30\r\n40\r\n-320\r\n-240\r\n"), {30, 40, 200, 120}},
      {"99999999", Text("99999999\r\n99999999\r\n99999999\r\n99999999\r\n"), work},
      {"reachable, applied exactly", Text("-8\r\n-3\r\n500\r\n350\r\n"), {-8, -3, 500, 350}},
  };
  for (const auto& c : cases) {
    TempFolder dir;
    DideProcess dide(dir);
    WriteBytes(dide.DatFile(), kUtf8Mark + c.dat);
    ASSERT_TRUE(dide.Start());
    EXPECT_EQ(dide.WindowRect(), c.expected) << c.what << ": " << ToString(dide.WindowRect());
    CloseAndExpectExit(dide);
    // The close records the corrected bounds, so the numbers that were out of reach are gone from
    // the file after one run.
    EXPECT_EQ(ReadBytes(dide.DatFile()), DatBytes(c.expected)) << c.what;
  }
}

// --- Files that other programs hold, and attributes ------------------------------

class Held {
 public:
  // Opens a file that must already exist and keeps it open. `access` is what this handle claims
  // and `share` what it still lets others do, and a later open has to agree with both; a share of
  // 0 shuts out every other open. A failed open is reported as a test failure, and Release then
  // has nothing to close.
  Held(const std::wstring& path, DWORD access, DWORD share)
      : handle_(CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr)) {
    EXPECT_NE(handle_, INVALID_HANDLE_VALUE) << "error " << GetLastError();
  }
  ~Held() { Release(); }
  // Forgetting the handle after closing it lets a test release early and leaves the destructor
  // nothing to close a second time.
  void Release() {
    if (handle_ != INVALID_HANDLE_VALUE)
      CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
};

TEST(DideFiles, AWorkingFileHeldForWritingAtShowLoadsNothingAndIsNotWrittenOver) {
  TempFolder dir;
  DideProcess dide(dir);
  WriteBytes(dide.WorkingFile(), Text("kept"));
  Held writer(dide.WorkingFile(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_TRUE(dide.Start());
  ExpectNotShownInFullBox(dide, L"another program holds it open for writing");
  EXPECT_EQ(dide.EditorText(), L"");
  EXPECT_EQ(dide.StatusText(), L"");
  writer.Release();
  CloseAndExpectExit(dide);
  EXPECT_EQ(ReadBytes(dide.WorkingFile()), Text("kept"));
  EXPECT_EQ(dir.Names(), (std::vector<std::wstring>{L"VUV_TEMP.TXT", L"dide.dat", L"dide.exe"}));
}

// The old file kept as a backup, the new one is what it was: hidden and
// system here.
TEST(DideFiles, EditsAfterALoadThatFailedKeepTheOldFileAsABackup) {
  TempFolder dir;
  DideProcess dide(dir);
  WriteBytes(dide.WorkingFile(), Text("kept"));
  ASSERT_TRUE(SetFileAttributesW(dide.WorkingFile().c_str(),
                                 FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  const DWORD attributes = GetFileAttributesW(dide.WorkingFile().c_str());
  WriteBytes(dir / L"VUV_TEMP.TXT.bak", Text("older"));
  Held writer(dide.WorkingFile(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_TRUE(dide.Start());
  ExpectNotShownInFullBox(dide, L"別のプログラムが書き込み用に開いています");
  writer.Release();
  dide.Type(L"new");
  ASSERT_TRUE(WaitUntil([&] { return dide.EditorText() == L"new"; }));
  CloseAndExpectExit(dide);
  EXPECT_EQ(ReadBytes(dide.WorkingFile()), Text("new"));
  EXPECT_EQ(GetFileAttributesW(dide.WorkingFile().c_str()), attributes);
  EXPECT_EQ(ReadBytes(dir / L"VUV_TEMP.TXT.bak"), Text("older"));
  EXPECT_EQ(ReadBytes(dir / L"VUV_TEMP.TXT.bak.1"), Text("kept"));
}

TEST(DideFiles, FilesHeldOpenByAnotherProgramAtCloseKeepTheirBytes) {
  TempFolder dir;
  DideProcess dide(dir);
  WriteBytes(dide.WorkingFile(), Text("old"));
  WriteBytes(dide.DatFile(), DatBytes({100, 100, 400, 300}));
  ASSERT_TRUE(dide.Start());
  EXPECT_EQ(dide.EditorText(), L"old");
  // Another program opens both files, letting others read and write but not
  // delete: the saves fail, and each file keeps its old bytes.
  Held working(dide.WorkingFile(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
  Held dat(dide.DatFile(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
  dide.Type(L"x");
  ASSERT_TRUE(WaitUntil([&] { return dide.EditorText() == L"xold"; }));
  SetWindowPos(dide.Window(), nullptr, 5, 5, 300, 200, SWP_NOZORDER | SWP_NOACTIVATE);
  CloseAndExpectTheBackupBox(dide, L"another program holds it open");
  working.Release();
  dat.Release();
  EXPECT_EQ(ReadBytes(dide.WorkingFile()), Text("old"));
  EXPECT_EQ(ReadBytes(dide.DatFile()), DatBytes({100, 100, 400, 300}));
  // The typed text went to the backup file beside it.
  EXPECT_EQ(ReadBytes(dir / L"VUV_TEMP.TXT.bak"), Text("xold"));
  EXPECT_EQ(dir.Names(), (std::vector<std::wstring>{L"VUV_TEMP.TXT", L"VUV_TEMP.TXT.bak",
                                                    L"dide.dat", L"dide.exe"}));
}

// A read-only working file is read but never written: the typed text goes to
// the backup. Hidden and system files are saved like any other and stay
// hidden or system.
TEST(DideFiles, AReadOnlyWorkingFileIsNeverWrittenHiddenAndSystemOnesAreSavedAsTheyAre) {
  const struct {
    const char* what;
    DWORD attributes;
    bool saved;
  } cases[] = {
      {"read-only", FILE_ATTRIBUTE_READONLY, false},
      {"hidden", FILE_ATTRIBUTE_HIDDEN, true},
      {"system", FILE_ATTRIBUTE_SYSTEM, true},
      {"hidden and system", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, true},
  };
  for (const auto& c : cases) {
    TempFolder dir;
    DideProcess dide(dir);
    WriteBytes(dide.WorkingFile(), Text("old"));
    ASSERT_TRUE(SetFileAttributesW(dide.WorkingFile().c_str(), c.attributes));
    const DWORD attributes = GetFileAttributesW(dide.WorkingFile().c_str());
    ASSERT_TRUE(dide.Start());
    EXPECT_EQ(dide.EditorText(), L"old") << c.what;
    EXPECT_EQ(dide.StatusText(), L"[ANSI]") << c.what;
    dide.Type(L"x");
    ASSERT_TRUE(WaitUntil([&] { return dide.EditorText() == L"xold"; })) << c.what;
    if (c.saved) {
      CloseAndExpectExit(dide);
    } else {
      CloseAndExpectTheBackupBox(dide, L"");
    }
    EXPECT_EQ(ReadBytes(dide.WorkingFile()), Text(c.saved ? "xold" : "old")) << c.what;
    EXPECT_EQ(GetFileAttributesW(dide.WorkingFile().c_str()), attributes) << c.what;
    EXPECT_EQ(Exists(dir / L"VUV_TEMP.TXT.bak"), !c.saved) << c.what;
    if (!c.saved) {
      EXPECT_EQ(ReadBytes(dir / L"VUV_TEMP.TXT.bak"), Text("xold")) << c.what;
    }
  }
}

// A read-only placement file is read and left as it is; hidden and system
// ones are rewritten and stay hidden or system.
TEST(DideFiles, APlacementFileIsRewrittenUnlessReadOnlyAndKeepsItsAttributes) {
  const Rect saved = {100, 100, 400, 300};
  const Rect moved = {5, 5, 300, 200};
  const struct {
    const char* what;
    DWORD attributes;
    bool rewritten;
  } cases[] = {
      {"read-only", FILE_ATTRIBUTE_READONLY, false},
      {"hidden", FILE_ATTRIBUTE_HIDDEN, true},
      {"system", FILE_ATTRIBUTE_SYSTEM, true},
  };
  for (const auto& c : cases) {
    TempFolder dir;
    DideProcess dide(dir);
    WriteBytes(dide.DatFile(), DatBytes(saved));
    ASSERT_TRUE(SetFileAttributesW(dide.DatFile().c_str(), c.attributes));
    const DWORD attributes = GetFileAttributesW(dide.DatFile().c_str());
    ASSERT_TRUE(dide.Start());
    EXPECT_EQ(dide.WindowRect(), saved) << c.what;
    SetWindowPos(dide.Window(), nullptr, moved.left, moved.top, moved.width, moved.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_TRUE(WaitUntil([&] { return dide.WindowRect() == moved; })) << c.what;
    CloseAndExpectExit(dide);
    EXPECT_EQ(ReadBytes(dide.DatFile()), DatBytes(c.rewritten ? moved : saved)) << c.what;
    EXPECT_EQ(GetFileAttributesW(dide.DatFile().c_str()), attributes) << c.what;
  }
}

TEST(DideFiles, FoldersInPlaceOfTheFilesAreLeftAlone) {
  TempFolder dir;
  DideProcess dide(dir);
  ASSERT_TRUE(CreateDirectoryW(dide.WorkingFile().c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(dide.DatFile().c_str(), nullptr));
  ASSERT_TRUE(dide.Start());
  ExpectNotShownInFullBox(dide, L"could not be read");
  EXPECT_EQ(dide.WindowRect(), kDefaultBounds);
  EXPECT_EQ(dide.EditorText(), L"");
  EXPECT_EQ(dide.StatusText(), L"");
  dide.Type(L"x");
  ASSERT_TRUE(WaitUntil([&] { return dide.EditorText() == L"x"; }));
  CloseAndExpectTheBackupBox(dide, L"");
  EXPECT_TRUE(GetFileAttributesW(dide.WorkingFile().c_str()) & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_TRUE(GetFileAttributesW(dide.DatFile().c_str()) & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(ReadBytes(dir / L"VUV_TEMP.TXT.bak"), Text("x"));
}

// What another program does to the working file while the window is open,
// with or without an edit: what the working file and the first backup name
// then hold. Every close ends the program.
TEST(DideFiles, EveryCloseKeepsTheTypedTextAndOtherProgramsBytes) {
  enum Meanwhile { kNothing, kLockedWithoutSharing, kRewritten, kDeleted };
  const Bytes none = Text("(none)");
  const struct {
    const char* what;
    Meanwhile meanwhile;
    bool typed;
    Bytes working;
    Bytes backup;
    bool told;  // the text went to the backup name, and a box says so
  } cases[] = {
      {"locked without sharing, edited", kLockedWithoutSharing, true, Text("old"), Text("xold"),
       true},
      {"locked without sharing, untouched", kLockedWithoutSharing, false, Text("old"), none, false},
      {"rewritten, untouched", kRewritten, false, Text("other"), none, false},
      {"rewritten, edited", kRewritten, true, Text("xold"), Text("other"), false},
      // A vanished file has nothing to protect: the shown text is written back.
      {"deleted, untouched", kDeleted, false, Text("old"), none, false},
      {"deleted, edited", kDeleted, true, Text("xold"), none, false},
      {"nothing, untouched", kNothing, false, Text("old"), none, false},
  };
  const auto bytes_at = [&](const std::wstring& path) {
    return Exists(path) ? ReadBytes(path) : none;
  };
  for (const auto& c : cases) {
    TempFolder dir;
    DideProcess dide(dir);
    WriteBytes(dide.WorkingFile(), Text("old"));
    ASSERT_TRUE(dide.Start());
    ASSERT_EQ(dide.EditorText(), L"old");
    if (c.typed) {
      dide.Type(L"x");
      ASSERT_TRUE(WaitUntil([&] { return dide.EditorText() == L"xold"; })) << c.what;
    }
    std::optional<Held> lock;
    if (c.meanwhile == kLockedWithoutSharing)
      lock.emplace(dide.WorkingFile(), GENERIC_READ | GENERIC_WRITE, 0);
    if (c.meanwhile == kRewritten)
      WriteBytes(dide.WorkingFile(), Text("other"));
    if (c.meanwhile == kDeleted) {
      ASSERT_TRUE(DeleteFileW(dide.WorkingFile().c_str()));
    }
    if (c.told)
      CloseAndExpectTheBackupBox(dide, L"");
    else
      CloseAndExpectExit(dide);
    lock.reset();
    EXPECT_EQ(bytes_at(dide.WorkingFile()), c.working) << c.what;
    EXPECT_EQ(bytes_at(dir / L"VUV_TEMP.TXT.bak"), c.backup) << c.what;
    EXPECT_FALSE(Exists(dir / L"VUV_TEMP.TXT.bak.1")) << c.what;
  }
}

// Two windows started from one folder (the second on top of the first): the
// first typed into and closed, then the second, untouched or edited.
TEST(DideFiles, TwoWindowsFromOneFolderLoseNeitherText) {
  for (const bool second_typed : {false, true}) {
    TempFolder dir;
    DideProcess first(dir);
    DideProcess second(dir);
    WriteBytes(first.WorkingFile(), Text("old"));
    ASSERT_TRUE(first.Start());
    // Both windows load "old" before either is typed into. After the first one closes, the second
    // holds a load that no longer matches the file.
    ASSERT_TRUE(second.Start());
    first.Type(L"1");
    ASSERT_TRUE(WaitUntil([&] { return first.EditorText() == L"1old"; }));
    if (second_typed) {
      second.Type(L"2");
      ASSERT_TRUE(WaitUntil([&] { return second.EditorText() == L"2old"; }));
    }
    CloseAndExpectExit(first);
    EXPECT_EQ(ReadBytes(first.WorkingFile()), Text("1old"));
    CloseAndExpectExit(second);
    // The edited second window writes "2old" and moves the unknown "1old" to the backup. The
    // untouched one writes nothing, as its "old" would undo the first window's save.
    if (second_typed) {
      EXPECT_EQ(ReadBytes(first.WorkingFile()), Text("2old"));
      EXPECT_EQ(ReadBytes(dir / L"VUV_TEMP.TXT.bak"), Text("1old"));
    } else {
      EXPECT_EQ(ReadBytes(first.WorkingFile()), Text("1old"));
      EXPECT_FALSE(Exists(dir / L"VUV_TEMP.TXT.bak"));
    }
  }
}

// The system's words for an error, as the program's error box gives them.
std::wstring SystemWords(DWORD error) {
  wchar_t words[512] = {};
  // The inserts are ignored because no arguments are passed for them. The language of 0 leaves the
  // choice to the system, so the words match on a Windows in any language.
  FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                 words, 512, nullptr);
  std::wstring text = words;
  // System messages end in CR LF, which may not be found in the middle of the box's text, so the
  // end is trimmed before the search.
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
    text.pop_back();
  return text;
}

// Fills the disk of `folder` to the last byte.
void FillDisk(const std::wstring& folder) {
  HANDLE filler = CreateFileW((folder + L"\\filler").c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(filler, INVALID_HANDLE_VALUE);
  // Static, so that 64 KB do not go on the stack.
  static char block[65536];
  // Large blocks first for speed, then single bytes for the rest. With 100000 bytes free, one
  // block of 65536 goes in whole, and the remaining 34464 are too few for another, so the single
  // bytes use up what is left.
  for (DWORD size : {DWORD{sizeof block}, DWORD{1}}) {
    DWORD written = 0;
    // Ends at a failed write or at a short one, as a nearly full disk may take part of a block and
    // still report success.
    while (WriteFile(filler, block, size, &written, nullptr) && written == size) {
    }
  }
  CloseHandle(filler);
}

// A full disk (a drive that tools/test-windows maps onto a small tmpfs): the
// edited text can be written nowhere, so the close stops behind the error
// box, which names the files and the system's reason; the window keeps the
// text, and a second close with the same text ends the program.
TEST(DideFiles, ATextThatCanGoNowhereKeepsTheWindowOpenBehindTheErrorBox) {
  const char* drive = std::getenv("DIDE_SMALL_DISK");
  if (!drive || !*drive)
    GTEST_SKIP() << "no small disk mapped (tools/test-windows maps one when run as root)";
  TempFolder dir(std::wstring(drive, drive + std::strlen(drive)));
  DideProcess dide(dir);
  WriteBytes(dide.WorkingFile(), Text("old"));
  ASSERT_TRUE(dide.Start());
  FillDisk(dir.Path());
  dide.Type(L"x");
  ASSERT_TRUE(WaitUntil([&] { return dide.EditorText() == L"xold"; }));

  PostMessageW(dide.Window(), WM_CLOSE, 0, 0);
  ASSERT_TRUE(WaitUntil([&] { return dide.ErrorBox() != nullptr; })) << "no error box";
  const HWND box = dide.ErrorBox();
  wchar_t caption[64] = {};
  GetWindowTextW(box, caption, 64);
  EXPECT_EQ(std::wstring(caption), L"Dide - ヌポラテ");
  wchar_t text[4096] = {};
  GetDlgItemTextW(box, 0xFFFF, text, 4096);  // the message box's text
  const std::wstring message = text;
  for (const std::wstring& part :
       {dide.WorkingFile(), dide.WorkingFile() + L".bak", std::wstring(L"保存できませんでした"),
        std::wstring(L"破棄"), std::wstring(L"could not be saved"),
        std::wstring(L"closing again discards the text")}) {
    EXPECT_NE(message.find(part), std::wstring::npos)
        << Narrow(part) << " is not in: " << Narrow(message);
  }
  ExpectUsersLanguageFirst({caption, message}, L"テキストを保存できませんでした",
                           L"The text could not be saved");
  EXPECT_TRUE(message.find(SystemWords(ERROR_DISK_FULL)) != std::wstring::npos ||
              message.find(SystemWords(ERROR_HANDLE_DISK_FULL)) != std::wstring::npos)
      << Narrow(message);
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  ASSERT_TRUE(WaitUntil([&] { return dide.ErrorBox() == nullptr; }));
  dide.Sync();
  EXPECT_FALSE(dide.HasExited());
  EXPECT_TRUE(IsWindowVisible(dide.Window()));
  EXPECT_EQ(dide.EditorText(), L"xold");

  CloseAndExpectExit(dide);
  EXPECT_EQ(ReadBytes(dide.WorkingFile()), Text("old"));
  EXPECT_FALSE(Exists(dir / L"VUV_TEMP.TXT.bak"));
}

TEST(DideProgram, ItsResourcesHoldTheIconTheManifestAndTheVersion) {
  HMODULE program = LoadLibraryExW(BuiltProgram().c_str(), nullptr,
                                   LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(program, nullptr) << GetLastError();
  auto resource = [&](LPCWSTR type) -> std::string {
    HRSRC found = FindResourceW(program, MAKEINTRESOURCEW(1), type);
    if (!found)
      return {};
    const char* data = static_cast<const char*>(LockResource(LoadResource(program, found)));
    return std::string(data, SizeofResource(program, found));
  };

  // The icon group: 32 and 16 px, each in 4, 8 and 32 bit; 48 px in 32 bit;
  // 256 px (its size written as 0) in 32 bit, PNG-compressed.
  const std::string group = resource(RT_GROUP_ICON);
  ASSERT_GE(group.size(), 6u);
  const auto word = [&](std::size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(group[at]) |
                                 static_cast<unsigned char>(group[at + 1]) << 8);
  };
  ASSERT_EQ(word(4), 8u);
  ASSERT_EQ(group.size(), 6u + 8u * 14u);
  std::vector<std::pair<unsigned, unsigned>> images;
  std::string large;
  for (std::size_t i = 0; i < 8; ++i) {
    const std::size_t entry = 6 + i * 14;
    const unsigned size = static_cast<unsigned char>(group[entry]);
    images.push_back({size == 0 ? 256u : size, word(entry + 6)});
    if (size == 0) {
      HRSRC found = FindResourceW(program, MAKEINTRESOURCEW(word(entry + 12)), RT_ICON);
      ASSERT_NE(found, nullptr);
      large.assign(static_cast<const char*>(LockResource(LoadResource(program, found))),
                   SizeofResource(program, found));
    }
  }
  std::sort(images.begin(), images.end());
  EXPECT_EQ(images,
            (std::vector<std::pair<unsigned, unsigned>>{
                {16, 4}, {16, 8}, {16, 32}, {32, 4}, {32, 8}, {32, 32}, {48, 32}, {256, 32}}));
  EXPECT_EQ(large.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << "the 256 px image is a PNG";

  const std::string manifest = resource(RT_MANIFEST);
  EXPECT_NE(manifest.find("Microsoft.Windows.Common-Controls"), std::string::npos);
  EXPECT_NE(manifest.find("version=\"6.0.0.0\""), std::string::npos);
  EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos);
  EXPECT_EQ(manifest.find("<dpiAware"), std::string::npos);
  EXPECT_EQ(manifest.find("dpiAwareness>"), std::string::npos);

  const std::string version = resource(RT_VERSION);
  EXPECT_NE(version.find("\xBD\x04\xEF\xFE"), std::string::npos) << "VS_FIXEDFILEINFO";
  FreeLibrary(program);

  // The strings Explorer and Task Manager show, read as they read them.
  const DWORD size = GetFileVersionInfoSizeW(BuiltProgram().c_str(), nullptr);
  ASSERT_GT(size, 0u);
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(BuiltProgram().c_str(), 0, size, info.data()));
  const auto value = [&](const wchar_t* name) {
    void* text = nullptr;
    UINT length = 0;
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    if (!VerQueryValueW(info.data(), path.c_str(), &text, &length) || length == 0)
      return std::wstring();
    return std::wstring(static_cast<const wchar_t*>(text));
  };
  EXPECT_EQ(value(L"FileDescription"), L"Dide");
  EXPECT_EQ(value(L"ProductName"), L"Dide");
  EXPECT_EQ(value(L"Comments"), L"Dide, a scratch pad that keeps one text beside its program");
  EXPECT_EQ(value(L"LegalCopyright"), L"Copyright (c) 2026 Dide developers");
}

// --- Encodings of the working file ---------------------------------------------

struct EncodingCase {
  const char* what;
  bool exists;
  Bytes file;
  const wchar_t* label;
  const wchar_t* shown;
  const wchar_t* typed;  // at the start of the text, where the caret is
  Bytes written;
  Bytes backup;  // VUV_TEMP.TXT.bak afterwards, if there is one
  // The file could not be shown in full: a box says so once the window is
  // visible, naming this.
  const wchar_t* told = nullptr;
};

// The mark FF FE, then each unit with its low byte first: U+65E5 becomes E5 65. A character above
// U+FFFF is written as its two units in turn.
Bytes Utf16Le(const std::u16string& text) {
  Bytes bytes = {0xFF, 0xFE};
  for (char16_t c : text) {
    bytes.push_back(static_cast<unsigned char>(c & 0xFF));
    bytes.push_back(static_cast<unsigned char>(c >> 8));
  }
  return bytes;
}

std::vector<EncodingCase> CommonCases() {
  return {
      {"no file", false, {}, L"", L"", L"", {}, {}},
      {"an empty file", true, {}, L"[ANSI]", L"", L"", {}, {}},
      {"only the UTF-8 mark", true, kUtf8Mark, L"[UTF-8]", L"", L"", kUtf8Mark, {}},
      {"only FF FE", true, {0xFF, 0xFE}, L"[Unicode]", L"", L"", {}, {}},
      {"only FE FF", true, {0xFE, 0xFF}, L"[BigEndianUnicode]", L"", L"", {}, {}},
      {"one letter", true, Text("A"), L"[ANSI]", L"A", L"", Text("A"), {}},
      {"big-endian A",
       true,
       {0xFE, 0xFF, 0x00, 0x41},
       L"[BigEndianUnicode]",
       L"A",
       L"",
       Text("A"),
       {}},
      {"lone LF and CR",
       true,
       Text("a\nb\rc"),
       L"[ANSI]",
       L"a\r\nb\r\nc",
       L"",
       Text("a\r\nb\r\nc"),
       {}},
      {"UTF-8 edited",
       true,
       kUtf8Mark + Text("日本"),
       L"[UTF-8]",
       L"日本",
       L"x",
       kUtf8Mark + Text("x日本"),
       {}},
      {"ill-formed UTF-8, untouched",
       true,
       kUtf8Mark + Bytes{'A', 0x80, 'B'},
       L"[UTF-8]",
       L"",
       L"",
       kUtf8Mark + Bytes{'A', 0x80, 'B'},
       {},
       L"[UTF-8]"},
      {"ill-formed UTF-8, edited", true, kUtf8Mark + Bytes{'A', 0x80, 'B'}, L"[UTF-8]", L"", L"new",
       kUtf8Mark + Text("new"), kUtf8Mark + Bytes{'A', 0x80, 'B'}, L"[UTF-8]"},
      {"a NUL in the text, untouched",
       true,
       Bytes{'A', 0, 'B'},
       L"[ANSI]",
       L"A",
       L"",
       Bytes{'A', 0, 'B'},
       {},
       L"NUL"},
      {"UTF-16 with an odd last byte, untouched",
       true,
       Bytes{0xFF, 0xFE, 'A', 0, 'B'},
       L"[Unicode]",
       L"A",
       L"",
       Bytes{0xFF, 0xFE, 'A', 0, 'B'},
       {},
       L"odd number of bytes"},
      {"UTF-16 with an odd last byte, edited", true, Bytes{0xFF, 0xFE, 'A', 0, 'B'}, L"[Unicode]",
       L"A", L"x", Text("xA"), Bytes{0xFF, 0xFE, 'A', 0, 'B'}, L"odd number of bytes"},
      {"UTF-16 with a lone surrogate, untouched",
       true,
       Bytes{0xFF, 0xFE, 'A', 0, 0x00, 0xD8},
       L"[Unicode]",
       L"A\xD800",
       L"",
       Bytes{0xFF, 0xFE, 'A', 0, 0x00, 0xD8},
       {},
       L"surrogate pair"},
      {"UTF-16 with a lone surrogate, edited", true, Bytes{0xFF, 0xFE, 'A', 0, 0x00, 0xD8},
       L"[Unicode]", L"A\xD800", L"x", kUtf8Mark + Text("xA") + Bytes{0xEF, 0xBF, 0xBD},
       Bytes{0xFF, 0xFE, 'A', 0, 0x00, 0xD8}, L"surrogate pair"},
      // Saved as UTF-8, the old ANSI file is kept first.
      {"a character no ANSI code page holds, typed", true, Text("A"), L"[ANSI]", L"A", L"😀",
       kUtf8Mark + Text("😀A"), Text("A")},
  };
}

std::vector<EncodingCase> CasesFor(UINT code_page) {
  std::vector<EncodingCase> cases = CommonCases();
  if (code_page == 932) {
    cases.push_back({"Shift_JIS",
                     true,
                     {0x93, 0xFA, 0x96, 0x7B},
                     L"[ANSI]",
                     L"日本",
                     L"",
                     {0x93, 0xFA, 0x96, 0x7B},
                     {}});
    cases.push_back({"UTF-16 that fits code page 932",
                     true,
                     Utf16Le(u"日本"),
                     L"[Unicode]",
                     L"日本",
                     L"",
                     {0x93, 0xFA, 0x96, 0x7B},
                     {}});
    cases.push_back({"an undefined pair, untouched",
                     true,
                     {'a', 0x85, 0x40},
                     L"[ANSI]",
                     L"a・",
                     L"",
                     {'a', 0x85, 0x40},
                     {},
                     L"[ANSI]"});
    cases.push_back(
        {"EF BB is no mark", true, {0xEF, 0xBB}, L"[ANSI]", nullptr, L"", {0xEF, 0xBB}, {}});
  } else {
    cases.push_back({"Latin-1", true, {0xE9, 0xFC}, L"[ANSI]", L"éü", L"", {0xE9, 0xFC}, {}});
    cases.push_back({"UTF-16 that code page 1252 cannot hold",
                     true,
                     Utf16Le(u"日本"),
                     L"[Unicode]",
                     L"日本",
                     L"",
                     kUtf8Mark + Text("日本"),
                     {}});
    // Saved as UTF-8 because of what was typed, even the unchanged part
    // would be other bytes: the old file is kept first.
    cases.push_back({"Japanese typed into a Western file",
                     true,
                     {0xE9},
                     L"[ANSI]",
                     L"é",
                     L"日",
                     kUtf8Mark + Text("日é"),
                     {0xE9}});
    cases.push_back({"UTF-8 read as code page 1252, Japanese typed",
                     true,
                     {0x63, 0x61, 0x66, 0xC3, 0xA9},
                     L"[ANSI]",
                     L"cafÃ©",
                     L"日",
                     kUtf8Mark + Text("日cafÃ©"),
                     {0x63, 0x61, 0x66, 0xC3, 0xA9}});
    cases.push_back(
        {"EF BB is no mark", true, {0xEF, 0xBB}, L"[ANSI]", L"ï»", L"", {0xEF, 0xBB}, {}});
  }
  return cases;
}

// One case on the program built at `built`: the file, the label and text
// shown, what is typed, the bytes the close leaves and the backup.
void RunEncodingCase(const EncodingCase& c, const std::string& built) {
  TempFolder dir;
  DideProcess dide(dir, built);
  if (c.exists)
    WriteBytes(dide.WorkingFile(), c.file);
  ASSERT_TRUE(dide.Start());
  if (c.told) {
    SCOPED_TRACE(c.what);
    ExpectNotShownInFullBox(dide, c.told);
  }
  EXPECT_EQ(dide.StatusText(), c.label) << c.what;
  if (c.shown) {
    EXPECT_EQ(dide.EditorText(), c.shown) << c.what << ": " << Narrow(dide.EditorText());
  }
  const std::wstring before = dide.EditorText();
  if (*c.typed) {
    dide.Type(c.typed);
    EXPECT_TRUE(WaitUntil([&] { return dide.EditorText() == c.typed + before; }))
        << c.what << ": " << Narrow(dide.EditorText());
  }
  CloseAndExpectExit(dide);
  EXPECT_EQ(Hex(ReadBytes(dide.WorkingFile())), Hex(c.written)) << c.what;
  if (!c.backup.empty()) {
    EXPECT_EQ(Hex(ReadBytes(dir / L"VUV_TEMP.TXT.bak")), Hex(c.backup)) << c.what;
  } else {
    EXPECT_FALSE(Exists(dir / L"VUV_TEMP.TXT.bak")) << c.what;
  }
}

TEST(DideEncoding, TheWorkingFileIsReadLabelledAndWrittenBack) {
  // The cases are chosen by this process's own code page, so a pass started in the wrong one would
  // quietly run the other list; it stops here instead.
  ASSERT_EQ(GetACP(), ExpectedAnsiCodePage()) << "the pass runs in the wrong code page";
  for (const EncodingCase& c : CasesFor(GetACP()))
    RunEncodingCase(c, DIDE_EXE_PATH);
}

// dide.exe in a process whose ANSI code page is 65001 (a copy built with a
// manifest that asks for it, as a Windows set to use UTF-8 gives every
// process): a file without a mark is UTF-8 labelled [ANSI], ill-formed bytes
// show as U+FFFD and are never written over unseen, and every save in ANSI
// is the UTF-8 mark, then UTF-8: the bytes of the Linux build.
std::vector<EncodingCase> CasesAt65001() {
  const Bytes plain = Text("日本語 café");
  return {
      {"no file", false, {}, L"", L"", L"", kUtf8Mark, {}},
      {"an empty file", true, {}, L"[ANSI]", L"", L"", kUtf8Mark, {}},
      {"one letter", true, Text("A"), L"[ANSI]", L"A", L"", kUtf8Mark + Text("A"), {}},
      {"UTF-8 without a mark", true, plain, L"[ANSI]", L"日本語 café", L"", kUtf8Mark + plain, {}},
      {"Shift_JIS bytes, untouched",
       true,
       {0x93, 0xFA, 0x96, 0x7B},
       L"[ANSI]",
       L"\uFFFD\uFFFD\uFFFD{",
       L"",
       {0x93, 0xFA, 0x96, 0x7B},
       {},
       L"[ANSI]"},
      {"an encoded surrogate, untouched",
       true,
       {'A', 0xED, 0xA0, 0x80},
       L"[ANSI]",
       L"A\uFFFD\uFFFD\uFFFD",
       L"",
       {'A', 0xED, 0xA0, 0x80},
       {},
       L"[ANSI]"},
      {"ill-formed bytes, edited",
       true,
       {'A', 0xA0},
       L"[ANSI]",
       L"A\uFFFD",
       L"new",
       kUtf8Mark + Text("newA") + Bytes{0xEF, 0xBF, 0xBD},
       {'A', 0xA0},
       L"[ANSI]"},
      {"EF BB is no mark",
       true,
       {0xEF, 0xBB},
       L"[ANSI]",
       L"\uFFFD",
       L"",
       {0xEF, 0xBB},
       {},
       L"[ANSI]"},
      {"UTF-16 comes back in ANSI",
       true,
       Utf16Le(u"日本"),
       L"[Unicode]",
       L"日本",
       L"",
       kUtf8Mark + Text("日本"),
       {}},
      {"a character above U+FFFF, typed",
       true,
       Text("A"),
       L"[ANSI]",
       L"A",
       L"😀",
       kUtf8Mark + Text("😀A"),
       {}},
  };
}

TEST(DideEncodingAt65001, TheWorkingFileIsUtf8AfterTheMarkAsOnLinux) {
  // No check of GetACP() is needed here, because the code page comes from the manifest of the
  // program being run and not from this test process.
  for (const EncodingCase& c : CasesAt65001())
    RunEncodingCase(c, DIDE_AT_65001_EXE_PATH);
}

}  // namespace
}  // namespace dide::wintest

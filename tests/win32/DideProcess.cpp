/*
 * Runs a copy of the program in a test's folder, finds its main window from outside, reads it
 * through window messages and feeds it real keyboard and mouse input. Start comes first: it fills
 * the process handles and, through FindWindowOfProcess, the window handles that the readers and
 * the input methods use. Messages go out with a timeout, so a hung program delays a test instead
 * of blocking it for good. Input reaches whichever window is in front, so it is preceded by
 * BringToFront. The destructor fails the test if the program still runs, so a test ends it first
 * with WaitForExit or Kill.
 */
#include "tests/win32/DideProcess.h"

#include <gtest/gtest.h>

#include <vector>

#include "ui/win32/CommonControls.h"

namespace dide::wintest {
namespace {

constexpr wchar_t kCaption[] = L"Dide－ヌポラテ";
// In milliseconds, and for each wait or message by itself: a method that makes several can take a
// multiple of it.
constexpr DWORD kTimeout = 15000;

std::wstring WindowClass(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

std::wstring TextOf(HWND window) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kTimeout, &length)) {
    ADD_FAILURE() << "WM_GETTEXTLENGTH timed out";
    return {};
  }
  // One more than the length, because WM_GETTEXT counts the terminator in the size it is given but
  // not in its answer. For "abc" the length is 3, the buffer 4 and `copied` 3, so the resize drops
  // the terminator.
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                      SMTO_ABORTIFHUNG, kTimeout, &copied);
  text.resize(copied);
  return text;
}

Rect FromRect(const RECT& r) {
  // RECT's right and bottom lie just outside the area, so plain differences give the size:
  // 10,20,110,70 becomes "10,20 100x50".
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

void SendKeys(std::vector<INPUT>& inputs) {
  const UINT sent = SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
  EXPECT_EQ(sent, inputs.size()) << "SendInput, error " << GetLastError();
}

INPUT Key(WORD key, bool up) {
  INPUT input = {};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = key;
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  return input;
}

}  // namespace

// The build names dide.exe by its path on the build machine. Wine shows the
// build machine's root as drive Z:.
std::wstring BuiltProgramAt(const std::string& built) {
  // Widens byte by byte, which holds for ASCII paths. "/b/dide.exe" turns into "\b\dide.exe" and
  // then "Z:\b\dide.exe"; "C:/b/dide.exe" only has its slashes turned.
  std::wstring path(built.begin(), built.end());
  for (auto& c : path) {
    if (c == L'/')
      c = L'\\';
  }
  if (!path.empty() && path[0] == L'\\')
    path = L"Z:" + path;
  return path;
}

std::wstring BuiltProgram() {
  return BuiltProgramAt(DIDE_EXE_PATH);
}

std::string ToString(const Rect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.width) +
         "x" + std::to_string(r.height);
}

bool WaitUntil(const std::function<bool()>& condition, DWORD milliseconds) {
  const ULONGLONG end = GetTickCount64() + milliseconds;
  for (;;) {
    // Tested before the clock, so the condition is tried at least once even with a limit of 0, and
    // once more after the last sleep.
    if (condition())
      return true;
    if (GetTickCount64() > end)
      return false;
    Sleep(20);
  }
}

DideProcess::DideProcess(const TempFolder& folder) : DideProcess(folder, DIDE_EXE_PATH) {}

DideProcess::DideProcess(const TempFolder& folder, const std::string& built)
    : folder_(folder.Path()), executable_(folder.Path() + L"\\dide.exe") {
  const std::wstring copy = executable_.size() < MAX_PATH ? executable_ : L"\\\\?\\" + executable_;
  // A second run from the same folder finds the copy already there.
  EXPECT_TRUE(CopyFileW(BuiltProgramAt(built).c_str(), copy.c_str(), TRUE) ||
              GetLastError() == ERROR_FILE_EXISTS)
      << "cannot copy " << Narrow(BuiltProgramAt(built)) << ", error " << GetLastError();
}

DideProcess::~DideProcess() {
  // Null when Start was not called or CreateProcessW failed; there is then nothing to end or
  // close.
  if (process_.hProcess) {
    if (!HasExited()) {
      ADD_FAILURE() << "dide.exe was still running at the end of the test";
      TerminateProcess(process_.hProcess, 99);
      // TerminateProcess returns before the process is gone. The wait keeps the folder's owner
      // from meeting an executable that is still in use.
      WaitForSingleObject(process_.hProcess, kTimeout);
    }
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
  }
}

bool DideProcess::Start(int show) {
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  // Zero is a show state too (SW_HIDE), hence the negative value for none. Without
  // STARTF_USESHOWWINDOW the system ignores wShowWindow.
  if (show >= 0) {
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(show);
  }
  // CreateProcessW may write into its command line, so it gets a mutable string; the quotes keep a
  // folder name with spaces in one argument.
  std::wstring command = L"\"" + executable_ + L"\"";
  if (!CreateProcessW(executable_.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      folder_.c_str(), &startup, &process_)) {
    ADD_FAILURE() << "CreateProcess, error " << GetLastError();
    return false;
  }
  WaitForInputIdle(process_.hProcess, kTimeout);
  // Being idle does not yet mean that the window is visible, so this polls. The successful call
  // also stores the window handles.
  if (!WaitUntil([this] { return FindWindowOfProcess(); }, kTimeout)) {
    ADD_FAILURE() << "no visible window of class TForm1 captioned " << Narrow(kCaption);
    return false;
  }
  return true;
}

namespace {

// Passed by address through EnumWindows to both callbacks of this file: the process to look for
// goes in, the match comes out, and `found` stays null without one.
struct WindowSearch {
  DWORD process_id;
  HWND found;
};

BOOL CALLBACK MatchDideWindow(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<WindowSearch*>(data);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != search->process_id || !IsWindowVisible(window))
    return TRUE;
  wchar_t caption[64] = {};
  GetWindowTextW(window, caption, 64);
  if (WindowClass(window) != L"TForm1" || std::wstring(caption) != kCaption)
    return TRUE;
  search->found = window;
  // FALSE ends the enumeration and makes EnumWindows itself return FALSE, so callers look at
  // `found` and not at its result.
  return FALSE;
}

}  // namespace

bool DideProcess::FindWindowOfProcess() {
  WindowSearch search = {process_.dwProcessId, nullptr};
  EnumWindows(MatchDideWindow, reinterpret_cast<LPARAM>(&search));
  if (!search.found)
    return false;
  window_ = search.found;
  // The controls by kind: the visible EDIT is the editor, the hidden one
  // the line buffer.
  for (HWND child = GetWindow(window_, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    const std::wstring kind = WindowClass(child);
    // Window class names ignore case. The style bit is the control's own, whereas IsWindowVisible
    // would also depend on its parents.
    if (_wcsicmp(kind.c_str(), L"Edit") == 0) {
      (GetWindowLongPtrW(child, GWL_STYLE) & WS_VISIBLE ? editor_ : buffer_) = child;
    } else if (kind == STATUSCLASSNAMEW) {
      status_bar_ = child;
    }
  }
  return true;
}

std::wstring DideProcess::Caption() const {
  return TextOf(window_);
}
std::wstring DideProcess::ClassName() const {
  return WindowClass(window_);
}
std::wstring DideProcess::EditorText() const {
  return TextOf(editor_);
}
std::wstring DideProcess::BufferText() const {
  return TextOf(buffer_);
}

std::wstring DideProcess::StatusText() const {
  // SB_GETTEXTW writes into the caller's memory, which the system does not
  // carry across processes: the text is fetched through a buffer in dide's.
  // In simple mode Windows gives the simple text for SB_SIMPLEID, Wine only
  // for part 0; the bar is checked to be simple elsewhere.
  WPARAM part = SB_SIMPLEID;
  DWORD_PTR length_and_type = 0;
  SendMessageTimeoutW(status_bar_, SB_GETTEXTLENGTHW, part, 0, SMTO_ABORTIFHUNG, kTimeout,
                      &length_and_type);
  if (LOWORD(length_and_type) == 0) {
    part = 0;
    SendMessageTimeoutW(status_bar_, SB_GETTEXTLENGTHW, part, 0, SMTO_ABORTIFHUNG, kTimeout,
                        &length_and_type);
  }
  // The low word holds the length, the high word the way the part is drawn. For 5 characters, 6
  // are reserved with the terminator, which makes 12 bytes.
  const std::size_t length = LOWORD(length_and_type);
  const SIZE_T bytes = (length + 1) * sizeof(wchar_t);
  void* remote =
      VirtualAllocEx(process_.hProcess, nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (!remote) {
    ADD_FAILURE() << "VirtualAllocEx, error " << GetLastError();
    return {};
  }
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(status_bar_, SB_GETTEXTW, part, reinterpret_cast<LPARAM>(remote),
                      SMTO_ABORTIFHUNG, kTimeout, &ignored);
  std::wstring text(length + 1, L'\0');
  SIZE_T read = 0;
  ReadProcessMemory(process_.hProcess, remote, text.data(), bytes, &read);
  VirtualFreeEx(process_.hProcess, remote, 0, MEM_RELEASE);
  // Cuts at the first null, in case the text became shorter between the two messages; a failed
  // read leaves the zeros and gives an empty string.
  text.resize(wcsnlen(text.c_str(), length));
  return text;
}

bool DideProcess::StatusBarIsSimple() const {
  DWORD_PTR simple = 0;
  SendMessageTimeoutW(status_bar_, SB_ISSIMPLE, 0, 0, SMTO_ABORTIFHUNG, kTimeout, &simple);
  return simple != 0;
}

Rect DideProcess::WindowRect() const {
  RECT r = {};
  GetWindowRect(window_, &r);
  return FromRect(r);
}

Rect DideProcess::ChildRect(HWND child) const {
  RECT r = {};
  GetWindowRect(child, &r);
  // Takes the RECT as two points and maps both from the screen (null) to the window's client area.
  MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&r), 2);
  return FromRect(r);
}

Rect DideProcess::ClientRect() const {
  RECT r = {};
  GetClientRect(window_, &r);
  return FromRect(r);
}

HWND DideProcess::FocusedWindow() const {
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  // GetFocus would answer only for the calling thread; this asks about the program's first thread.
  GetGUIThreadInfo(process_.dwThreadId, &info);
  return info.hwndFocus;
}

void DideProcess::BringToFront() {
  // Keys go to the foreground window: make sure it is dide's before any is
  // sent.
  EXPECT_TRUE(WaitUntil([this] {
    if (GetForegroundWindow() == window_)
      return true;
    // The system may refuse this request, so it is repeated at each poll until the window really
    // is in front.
    SetForegroundWindow(window_);
    return false;
  })) << "dide's window does not come to the front";
}

void DideProcess::Type(const std::wstring& text) {
  TypeWithoutWaiting(text);
  Sync();
}

void DideProcess::Kill() {
  TerminateProcess(process_.hProcess, 99);
  WaitForSingleObject(process_.hProcess, kTimeout);
}

void DideProcess::TypeWithoutWaiting(const std::wstring& text) {
  BringToFront();
  std::vector<INPUT> inputs;
  for (wchar_t c : text) {
    for (bool up : {false, true}) {
      INPUT input = {};
      input.type = INPUT_KEYBOARD;
      // A UTF-16 unit instead of a virtual key, so the keyboard layout plays no part; a surrogate
      // pair goes out as two units.
      input.ki.wScan = c;
      input.ki.dwFlags = KEYEVENTF_UNICODE | (up ? KEYEVENTF_KEYUP : 0);
      inputs.push_back(input);
    }
  }
  SendKeys(inputs);
}

void DideProcess::PressKey(WORD key, bool shift, bool control, bool alt) {
  BringToFront();
  std::vector<INPUT> inputs;
  if (shift)
    inputs.push_back(Key(VK_SHIFT, false));
  if (control)
    inputs.push_back(Key(VK_CONTROL, false));
  if (alt)
    inputs.push_back(Key(VK_MENU, false));
  // The modifiers enclose the key and are released in reverse order. Control with S gives Control
  // down, S down, S up, Control up, and no modifier stays down for later keys.
  inputs.push_back(Key(key, false));
  inputs.push_back(Key(key, true));
  if (alt)
    inputs.push_back(Key(VK_MENU, true));
  if (control)
    inputs.push_back(Key(VK_CONTROL, true));
  if (shift)
    inputs.push_back(Key(VK_SHIFT, true));
  SendKeys(inputs);
  Sync();
}

bool DideProcess::ClickFramePart(LRESULT hit) {
  BringToFront();
  const Rect outer = WindowRect();
  POINT target = {};
  bool found = false;
  // The caption buttons sit along the top edge, from the right.
  for (LONG y = outer.top + 1; y < outer.top + 40 && !found; ++y) {
    // Goes from right to left in each of the top 39 rows, so the first hit is at the part's upper
    // right; moving 2 left and 2 down gets off its border.
    for (LONG x = outer.left + outer.width - 2; x > outer.left && !found; --x) {
      DWORD_PTR answer = 0;
      SendMessageTimeoutW(window_, WM_NCHITTEST, 0, MAKELPARAM(x, y), SMTO_ABORTIFHUNG, kTimeout,
                          &answer);
      if (static_cast<LRESULT>(answer) == hit) {
        target = {x - 2, y + 2};  // a little inside the part
        found = true;
      }
    }
  }
  if (!found)
    return false;
  const int screen_width = GetSystemMetrics(SM_CXSCREEN);
  const int screen_height = GetSystemMetrics(SM_CYSCREEN);
  std::vector<INPUT> inputs(3);
  for (INPUT& input : inputs) {
    input.type = INPUT_MOUSE;
    // Absolute mouse positions run from 0 to 65535 across the primary screen. On one 1920 wide, x
    // = 1919 gives 65535 and x = 960 gives 32785.
    input.mi.dx = MulDiv(target.x, 65535, screen_width - 1);
    input.mi.dy = MulDiv(target.y, 65535, screen_height - 1);
  }
  inputs[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_ABSOLUTE;
  inputs[2].mi.dwFlags = MOUSEEVENTF_LEFTUP | MOUSEEVENTF_ABSOLUTE;
  SendKeys(inputs);
  // The click is only queued here, without a Sync; a caller that needs its effect waits for that
  // itself, for example with WaitForExit.
  return true;
}

void DideProcess::Sync() const {
  // Input goes through the system's queue before it reaches dide's thread;
  // a sent message comes back only once dide is idle again, after what it
  // had queued.
  for (int i = 0; i < 3 && window_ && !HasExited(); ++i) {
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(window_, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, kTimeout, &ignored);
    // Gives input still in the system's queue time to reach the program before the next round's
    // message.
    Sleep(30);
  }
}

namespace {

BOOL CALLBACK MatchErrorBox(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<WindowSearch*>(data);
  DWORD process_id = 0;
  GetWindowThreadProcessId(window, &process_id);
  if (process_id == search->process_id && IsWindowVisible(window) &&
      WindowClass(window) == L"#32770") {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

HWND DideProcess::ErrorBox() const {
  WindowSearch search = {process_.dwProcessId, nullptr};
  EnumWindows(MatchErrorBox, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

DWORD DideProcess::WaitForExit() {
  if (WaitForSingleObject(process_.hProcess, kTimeout) != WAIT_OBJECT_0) {
    ADD_FAILURE() << "dide.exe did not end";
    TerminateProcess(process_.hProcess, 99);
    WaitForSingleObject(process_.hProcess, kTimeout);
    // The same code the program was ended with, so a caller that expects 0 sees a mismatch as
    // well.
    return 99;
  }
  DWORD code = 0;
  GetExitCodeProcess(process_.hProcess, &code);
  return code;
}

bool DideProcess::HasExited() const {
  // A zero timeout only asks for the state. Unlike a look at the exit code, it cannot take a
  // program that ended with 259 (STILL_ACTIVE) for a running one.
  return WaitForSingleObject(process_.hProcess, 0) == WAIT_OBJECT_0;
}

}  // namespace dide::wintest

#pragma once
// The real dide.exe, driven from outside as a user and the system would: a
// copy of the program in a fresh folder with its fixture files, started with
// a show state, its window found by class and caption, read through window
// messages, typed into with the keyboard, and closed.

#include <functional>
#include <string>

#include "sys/win32/Win32.h"
#include "tests/win32/WinTestSupport.h"

namespace dide::wintest {

struct Rect {
  LONG left, top, width, height;
  friend bool operator==(const Rect&, const Rect&) = default;
};
std::string ToString(const Rect& rect);

class DideProcess {
 public:
  // Copies dide.exe into `folder` as dide.exe, unless a copy is there.
  explicit DideProcess(const TempFolder& folder);
  // The same with the program built at `built` (a path on the build
  // machine), copied as dide.exe.
  DideProcess(const TempFolder& folder, const std::string& built);
  ~DideProcess();
  DideProcess(const DideProcess&) = delete;
  DideProcess& operator=(const DideProcess&) = delete;

  std::wstring WorkingFile() const { return folder_ + L"\\VUV_TEMP.TXT"; }
  std::wstring DatFile() const { return folder_ + L"\\dide.dat"; }

  // Starts the program with STARTUPINFO's show state (none when `show` is
  // negative) and waits until its window is visible: the show step has run
  // by then. False, with the test failed, when no window appears.
  [[nodiscard]] bool Start(int show = SW_SHOWNORMAL);

  HWND Window() const { return window_; }
  HWND Editor() const { return editor_; }
  HWND StatusBar() const { return status_bar_; }
  HWND Buffer() const { return buffer_; }

  std::wstring Caption() const;
  std::wstring ClassName() const;
  std::wstring EditorText() const;
  std::wstring BufferText() const;
  std::wstring StatusText() const;
  bool StatusBarIsSimple() const;
  // The outer rectangle in screen coordinates, as GetWindowRect gives it.
  Rect WindowRect() const;
  // A child's rectangle in the window's client coordinates.
  Rect ChildRect(HWND child) const;
  Rect ClientRect() const;
  HWND FocusedWindow() const;

  // Keyboard input as the user gives it: the window is brought to the
  // front, then keys go through the system's input queue.
  void Type(const std::wstring& text);
  void PressKey(WORD key, bool shift = false, bool control = false, bool alt = false);
  // A click with the mouse on the part of the frame that answers
  // WM_NCHITTEST with `hit` (HTCLOSE: the close button). False when no
  // such part is found.
  bool ClickFramePart(LRESULT hit);

  // The program's error box (a dialog of class #32770 of its process) while
  // one is open; null otherwise.
  HWND ErrorBox() const;

  // Waits until the program has handled what was sent before.
  void Sync() const;

  // The program's end: its exit code, or a failed test when it does not end.
  DWORD WaitForExit();
  // Ends the program at once with TerminateProcess, as a crash or the task
  // manager would, and waits until it is gone.
  void Kill();
  // Keys sent without waiting for the program to take them.
  void TypeWithoutWaiting(const std::wstring& text);
  bool HasExited() const;

 private:
  bool FindWindowOfProcess();
  void BringToFront();

  std::wstring folder_;
  std::wstring executable_;
  PROCESS_INFORMATION process_ = {};
  HWND window_ = nullptr;
  HWND editor_ = nullptr;
  HWND status_bar_ = nullptr;
  HWND buffer_ = nullptr;
};

// The dide.exe of this build.
std::wstring BuiltProgram();
// The program built at `built`, a path on the build machine, as Windows
// names it.
std::wstring BuiltProgramAt(const std::string& built);

// Polls `condition` until it holds or `milliseconds` pass.
bool WaitUntil(const std::function<bool()>& condition, DWORD milliseconds = 10000);

}  // namespace dide::wintest

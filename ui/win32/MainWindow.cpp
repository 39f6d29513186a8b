#include "ui/win32/MainWindow.h"

#include <algorithm>
#include <vector>

#include "sys/win32/Wide.h"
#include "ui/Application.h"
#include "ui/Design.h"
#include "ui/Placement.h"
#include "ui/win32/ErrorBox.h"
#include "ui/win32/ResourceIds.h"

namespace dide::ui::win32 {
namespace {

constexpr wchar_t kClassName[] = L"TForm1";
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;

enum ControlId { kMemo1Id = 1, kStatusBar1Id = 2, kMemoTId = 3 };

// Posted once the window is visible, for the notice of the show step.
constexpr UINT kAfterShowMessage = WM_APP + 1;

HICON LoadProgramIcon(HINSTANCE instance, int metric_x, int metric_y) {
  return static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(DIDE_ICON_ID), IMAGE_ICON,
                                       GetSystemMetrics(metric_x), GetSystemMetrics(metric_y),
                                       LR_DEFAULTCOLOR));
}

void RegisterWindowClass(HINSTANCE instance, WNDPROC procedure) {
  WNDCLASSEXW window_class = {};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = instance;
  window_class.hIcon = LoadProgramIcon(instance, SM_CXICON, SM_CYICON);
  window_class.hIconSm = LoadProgramIcon(instance, SM_CXSMICON, SM_CYSMICON);
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  window_class.lpszClassName = kClassName;
  RegisterClassExW(&window_class);
}

// GetWindowPlacement's workspace coordinates are screen coordinates shifted
// by the taskbar (and other application bars) on the window's monitor: by
// how far its work area starts from the monitor's corner. For a minimised
// window MonitorFromWindow goes by the rectangle it had before.
POINT WorkspaceOffset(HWND window) {
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof monitor;
  if (!GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor)) {
    return {0, 0};
  }
  return {monitor.rcWork.left - monitor.rcMonitor.left, monitor.rcWork.top - monitor.rcMonitor.top};
}

BOOL CALLBACK AddWorkArea(HMONITOR monitor, HDC, LPRECT, LPARAM areas_address) {
  auto& areas = *reinterpret_cast<std::vector<Bounds>*>(areas_address);
  MONITORINFO info = {};
  info.cbSize = sizeof info;
  if (GetMonitorInfoW(monitor, &info)) {
    const RECT& work = info.rcWork;
    const Bounds area{work.left, work.top, work.right - work.left, work.bottom - work.top};
    if (info.dwFlags & MONITORINFOF_PRIMARY)
      areas.insert(areas.begin(), area);
    else
      areas.push_back(area);
  }
  return TRUE;
}

// Each monitor's work area (less its task bars), the primary monitor first.
std::vector<Bounds> WorkAreas() {
  std::vector<Bounds> areas;
  EnumDisplayMonitors(nullptr, nullptr, &AddWorkArea, reinterpret_cast<LPARAM>(&areas));
  return areas;
}

}  // namespace

MainWindow::MainWindow(HINSTANCE instance) {
  RegisterWindowClass(instance, &MainWindow::WindowProcedure);
  RECT outer = {0, 0, kDesignClientWidth, kDesignClientHeight};
  AdjustWindowRectEx(&outer, kStyle, FALSE, 0);
  CreateWindowExW(0, kClassName, sys::AsWide(kCaption), kStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                  outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr, instance,
                  this);
}

MainWindow::~MainWindow() {
  lifecycle_.reset();
  handlers_.reset();
  if (left_to_exit_ && window_) {
    // Left to the process's end, the window may still be sent a message: it
    // goes to the default procedure then, not to this object.
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    return;  // the editor's font too stays until the exit
  }
  if (window_)
    DestroyWindow(window_);
  if (font_)
    DeleteObject(font_);
}

void MainWindow::SetHandlers(std::unique_ptr<FormHandlers> handlers) {
  lifecycle_.reset();
  handlers_ = std::move(handlers);
  if (handlers_)
    lifecycle_.emplace(*handlers_, static_cast<FormPlatform&>(*this));
}

void MainWindow::Show(int show_command) {
  show_command_ = show_command;
  if (lifecycle_)
    lifecycle_->Show();
  else
    MakeVisible();
}

void MainWindow::MakeVisible() {
  // Still hidden and in the normal state, the window moves at once.
  SetBounds(ReachableBounds(GetBounds(), WorkAreas()));
  ShowWindow(window_, show_command_);
  UpdateWindow(window_);
}

void MainWindow::ShowErrorBox(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (...) {
    ShowCurrentError(window_);
  }
}

void MainWindow::ShowNoticeBox(const Message& message) {
  ShowNotice(window_, message);
}

void MainWindow::PostAfterShow() {
  PostMessageW(window_, kAfterShowMessage, 0, 0);
}

void MainWindow::EndMessageLoop() {
  // Destroying the main window ends the loop (OnDestroy).
  DestroyWindow(window_);
}

bool MainWindow::TakeTabAsFocusMove(const MSG& message) {
  if (message.message != WM_KEYDOWN || message.wParam != VK_TAB)
    return false;
  if (GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0)
    return false;
  if (message.hwnd != window_ && !IsChild(window_, message.hwnd))
    return false;
  const bool backwards = GetKeyState(VK_SHIFT) < 0;
  if (HWND next = GetNextDlgTabItem(window_, GetFocus(), backwards))
    SetFocus(next);
  return true;
}

// --- Bounds -------------------------------------------------------------

Bounds MainWindow::GetBounds() const {
  RECT rect = {};
  WINDOWPLACEMENT placement = {};
  placement.length = sizeof placement;
  if (IsIconic(window_) && GetWindowPlacement(window_, &placement)) {
    // Minimised: the rectangle the window has when it is restored.
    const POINT origin = WorkspaceOffset(window_);
    rect = placement.rcNormalPosition;
    OffsetRect(&rect, origin.x, origin.y);
  } else {
    GetWindowRect(window_, &rect);
  }
  return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

void MainWindow::SetBounds(const Bounds& bounds) {
  if (IsIconic(window_) || IsZoomed(window_)) {
    // Only the rectangle the window is restored to can change.
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof placement;
    if (!GetWindowPlacement(window_, &placement))
      return;
    const POINT origin = WorkspaceOffset(window_);
    placement.rcNormalPosition = {bounds.left - origin.x, bounds.top - origin.y,
                                  bounds.left - origin.x + bounds.width,
                                  bounds.top - origin.y + bounds.height};
    placement.showCmd = IsIconic(window_) ? SW_SHOWMINNOACTIVE : SW_SHOWMAXIMIZED;
    SetWindowPlacement(window_, &placement);
    return;
  }
  SetWindowPos(window_, nullptr, bounds.left, bounds.top, bounds.width, bounds.height,
               SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_NOACTIVATE);
}

// --- The window procedure -------------------------------------------------

LRESULT CALLBACK MainWindow::WindowProcedure(HWND window, UINT message, WPARAM wparam,
                                             LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    self->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self)
    return DefWindowProcW(window, message, wparam, lparam);
  if (message == WM_NCDESTROY) {
    // The last message: the window no longer exists once it is handled.
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    self->window_ = nullptr;
    return DefWindowProcW(window, message, wparam, lparam);
  }
  // No error may cross back into the system.
  try {
    return self->HandleMessage(message, wparam, lparam);
  } catch (...) {
    ShowCurrentError(window);
    return 0;
  }
}

LRESULT MainWindow::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE:
      return OnCreate() ? 0 : -1;
    case WM_SIZE:
      if (wparam != SIZE_MINIMIZED)
        OnSize(LOWORD(lparam), HIWORD(lparam));
      return 0;
    case WM_SETFOCUS:
      OnSetFocus();
      return 0;
    case WM_CLOSE:
      OnClose();
      return 0;
    case WM_QUERYENDSESSION:
      // The close query always agrees.
      return TRUE;
    case WM_ENDSESSION:
      OnEndSession(wparam != FALSE);
      return 0;
    case WM_DESTROY:
      OnDestroy();
      return 0;
    case kAfterShowMessage:
      if (lifecycle_)
        lifecycle_->AfterShow();
      return 0;
    case WM_COMMAND:
      if (HIWORD(wparam) == EN_CHANGE && LOWORD(wparam) == kMemo1Id)
        memo1_.Changed();
      return 0;
    case WM_TIMER:
      if (wparam == Win32SingleShotTimer::kId)
        timer1_.Fire();
      return 0;
    default:
      return DefWindowProcW(window_, message, wparam, lparam);
  }
}

bool MainWindow::OnCreate() {
  // The Japanese character set: where メイリオ is missing, the font mapper
  // picks a font with Japanese glyphs whatever the system's code page (with
  // the default set a Western system picks a Western font and Japanese shows
  // as boxes); on a Japanese system the default set is this one, so the face
  // stays the same there.
  font_ = CreateFontW(-kEditorFontPixels, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET,
                      OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                      DEFAULT_PITCH | FF_DONTCARE, sys::AsWide(kEditorFontFamily));
  // Creation order is tab order: Memo1, StatusBar1, MemoT.
  memo1_.Create(window_, kMemo1Id, L"Memo1", true, font_);
  status_bar1_.Create(window_, kStatusBar1Id);
  memot_.Create(window_, kMemoTId, L"MemoT", false, font_);
  timer1_.SetWindow(window_);
  return memo1_.Handle() && status_bar1_.Handle() && memot_.Handle();
}

void MainWindow::OnSize(int client_width, int client_height) {
  status_bar1_.Place(client_width, client_height);
  MoveWindow(memo1_.Handle(), 0, 0, client_width,
             std::max(0, client_height - StatusBarControl::kHeight), TRUE);
}

void MainWindow::OnSetFocus() {
  // The editor is the first (and only) control that takes the focus.
  SetFocus(memo1_.Handle());
}

void MainWindow::OnClose() {
  // An error escaping FormClose keeps the window open, with its text.
  if (lifecycle_ && !lifecycle_->CloseRequest())
    return;
  if (EditorIsWorthLeavingToTheExit())
    LeaveToTheExit();
  else
    DestroyWindow(window_);
}

bool MainWindow::EditorIsWorthLeavingToTheExit() const {
  return SendMessageW(memo1_.Handle(), EM_GETLINECOUNT, 0, 0) >= kLinesWorthLeavingToTheExit;
}

void MainWindow::LeaveToTheExit() {
  left_to_exit_ = true;
  ShowWindow(window_, SW_HIDE);
  PostQuitMessage(0);
}

void MainWindow::OnEndSession(bool ending) {
  if (!ending)
    return;
  // The session ends: save as a close would, then end the program before
  // the system ends it.
  if (lifecycle_)
    lifecycle_->EndSession();
  else
    DestroyWindow(window_);
}

void MainWindow::OnDestroy() {
  // The main window is gone: the message loop ends.
  PostQuitMessage(0);
}

}  // namespace dide::ui::win32

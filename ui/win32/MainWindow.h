#pragma once
// Form1: the main window, class "TForm1", with the editor Memo1 filling it
// above the status bar StatusBar1 and the hidden line buffer MemoT. One
// window procedure hands each message it cares about to a small handler.

#include <cstdint>
#include <memory>
#include <optional>

#include "sys/win32/Win32.h"
#include "ui/Form.h"
#include "ui/FormLifecycle.h"
#include "ui/win32/EditControl.h"
#include "ui/win32/SingleShotTimer.h"
#include "ui/win32/StatusBarControl.h"

namespace dide::ui::win32 {

class MainWindow final : public Form, private FormPlatform {
 public:
  // Creates the window and its controls, hidden, at the position the system
  // chooses.
  explicit MainWindow(HINSTANCE instance);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  bool Exists() const { return window_ != nullptr; }
  // From now on the window's life runs these handlers (see FormLifecycle).
  void SetHandlers(std::unique_ptr<FormHandlers> handlers);

  // Runs FormShow, brings the window onto a monitor if its bounds would
  // leave it out of the user's reach (see ui/Placement.h), then makes it
  // visible with `show_command` (SW_SHOWNORMAL, SW_SHOWMAXIMIZED or
  // SW_SHOWMINNOACTIVE).
  void Show(int show_command);

  // Tab and Shift+Tab without Ctrl or Alt move the focus among the window's
  // tab stops instead of reaching the editor. True when `message` was such a
  // key and has been handled.
  bool TakeTabAsFocusMove(const MSG& message);

  Bounds GetBounds() const override;
  void SetBounds(const Bounds& bounds) override;

  EditControl& Memo1() override { return memo1_; }
  StatusBar& StatusBar1() override { return status_bar1_; }
  EditControl& MemoT() override { return memot_; }
  SingleShotTimer& Timer1() override { return timer1_; }

 private:
  static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam);

  bool OnCreate();
  void OnSize(int client_width, int client_height);
  void OnSetFocus();
  void OnClose();
  void OnEndSession(bool ending);
  void OnDestroy();

  // Whether the editor holds so many lines that taking it apart would add
  // noticeably to the close.
  bool EditorIsWorthLeavingToTheExit() const;
  // The close step is over and its files are flushed: the window is hidden
  // and the loop ends, and the system takes the window and its controls down
  // with the process instead of the program taking each line apart.
  void LeaveToTheExit();

  // The platform's part of the window's life.
  void MakeVisible() override;
  void ShowErrorBox(std::exception_ptr error) override;
  void ShowNoticeBox(const Message& message) override;
  void PostAfterShow() override;
  void EndMessageLoop() override;

  HWND window_ = nullptr;
  HFONT font_ = nullptr;
  // Set by LeaveToTheExit: the window outlives this object.
  bool left_to_exit_ = false;
  EditControl memo1_;
  StatusBarControl status_bar1_;
  EditControl memot_;
  Win32SingleShotTimer timer1_;
  int show_command_ = SW_SHOWNORMAL;
  // Declared last, so destroyed first: the handlers work on the controls.
  std::unique_ptr<FormHandlers> handlers_;
  std::optional<FormLifecycle> lifecycle_;
};

}  // namespace dide::ui::win32

#pragma once
// The single-shot timer on Win32: SetTimer on the main window, whose
// WM_TIMER hands the call back through Fire.

#include <functional>

#include "sys/win32/Win32.h"
#include "ui/Timer.h"

namespace dide::ui::win32 {

class Win32SingleShotTimer final : public SingleShotTimer {
 public:
  // The timer's id among the window's timers.
  static constexpr UINT_PTR kId = 1;

  void SetWindow(HWND window) { window_ = window; }
  void Start(std::chrono::milliseconds delay, std::function<void()> due) override;
  void Stop() override;
  // WM_TIMER with kId: the call is due.
  void Fire();

 private:
  HWND window_ = nullptr;
  std::function<void()> due_;
};

}  // namespace dide::ui::win32

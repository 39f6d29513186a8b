/*
 * Keeps one pending call, from Start until Fire runs it or Stop drops it.
 */
#include "ui/win32/SingleShotTimer.h"

namespace dide::ui::win32 {

void Win32SingleShotTimer::Start(std::chrono::milliseconds delay, std::function<void()> due) {
  // A Start while a call is pending is ignored.
  if (due_ || !window_)
    return;
  if (SetTimer(window_, kId, static_cast<UINT>(delay.count()), nullptr) != 0)
    due_ = std::move(due);
}

void Win32SingleShotTimer::Stop() {
  if (window_)
    KillTimer(window_, kId);
  due_ = nullptr;
}

void Win32SingleShotTimer::Fire() {
  // A Win32 timer repeats until killed, so this precedes the call.
  KillTimer(window_, kId);
  if (const std::function<void()> due = std::move(due_))
    due();
}

}  // namespace dide::ui::win32

#pragma once
// StatusBar1: the common controls status bar in simple mode, with a size
// grip, kept at a fixed height along the bottom of its window.

#include <string>
#include <string_view>

#include "sys/win32/Win32.h"
#include "ui/Design.h"
#include "ui/Form.h"

namespace dide::ui::win32 {

class StatusBarControl final : public StatusBar {
 public:
  static constexpr int kHeight = kStatusBarHeight;

  void Create(HWND parent, int id);
  HWND Handle() const { return bar_; }
  // Puts the bar across the bottom of a client area of this size.
  void Place(int client_width, int client_height);

  void SetSimpleText(std::u16string_view text) override;

 private:
  HWND bar_ = nullptr;
};

}  // namespace dide::ui::win32

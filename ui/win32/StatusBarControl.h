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

  std::u16string SimpleText() const override;
  void SetSimpleText(std::u16string_view text) override;

 private:
  HWND bar_ = nullptr;
  // What the bar was given last. The control has no reliable way to give
  // back its simple text: Windows documents SB_SIMPLEID for setting only,
  // and Wine answers SB_GETTEXT for part 0 alone.
  std::u16string text_;
};

}  // namespace dide::ui::win32

#include "ui/win32/StatusBarControl.h"

#include "ui/win32/CommonControls.h"

#include "sys/win32/Wide.h"

namespace dide::ui::win32 {

void StatusBarControl::Create(HWND parent, int id) {
  // The control picks its own height from its font (19 px on Windows with
  // the standard font, more under Wine) unless CCS_NORESIZE tells it to keep
  // the size it is given; the window places it itself.
  bar_ = CreateWindowExW(0, STATUSCLASSNAMEW, L"",
                         WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP | CCS_NORESIZE | CCS_NOPARENTALIGN,
                         0, 0, 0, 0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                         reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE)),
                         nullptr);
  if (bar_)
    SendMessageW(bar_, SB_SIMPLE, TRUE, 0);
}

void StatusBarControl::Place(int client_width, int client_height) {
  MoveWindow(bar_, 0, client_height - kHeight, client_width, kHeight, TRUE);
  // Moved and widened, the bar keeps the pixels it had and paints only what
  // is new, which would leave the size grip drawn at the old right edge: the
  // whole bar is painted again.
  InvalidateRect(bar_, nullptr, TRUE);
}

void StatusBarControl::SetSimpleText(std::u16string_view text) {
  const std::u16string copy(text);  // the control takes a terminated text
  SendMessageW(bar_, SB_SETTEXTW, SB_SIMPLEID, reinterpret_cast<LPARAM>(copy.c_str()));
}

}  // namespace dide::ui::win32

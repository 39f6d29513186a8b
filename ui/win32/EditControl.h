#pragma once
// A multi-line EDIT control as the line list sees it. Used for the editor
// Memo1 and for the hidden line buffer MemoT.

#include <string>

#include "sys/win32/Win32.h"
#include "text/TextControl.h"

namespace dide::ui::win32 {

class EditControl final : public TextControl {
 public:
  // Creates the control as a child of `parent`. `visible` controls get the
  // focus by Tab and show scroll bars; the hidden line buffer gets neither.
  void Create(HWND parent, int id, const wchar_t* initial_text, bool visible, HFONT font);

  HWND Handle() const { return edit_; }

  std::u16string Text() const override;
  // Hands the control's own buffer to `sink` in place, without a copy of the
  // whole text; falls back to a copy when the buffer cannot be reached.
  void ReadTextInParts(TextPartSink& sink) const override;
  bool ReplaceText(std::u16string text) override;
  void SuspendRepaint() override;
  void ResumeRepaint() override;

 private:
  HWND edit_ = nullptr;
  int suspended_ = 0;
  // Whether SuspendRepaint turned drawing off. A hidden control is left
  // alone, since turning drawing back on also makes a window visible.
  bool redraw_turned_off_ = false;
};

}  // namespace dide::ui::win32

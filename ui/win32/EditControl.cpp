#include "ui/win32/EditControl.h"

#include <cwchar>

#include "sys/win32/Wide.h"

namespace dide::ui::win32 {

void EditControl::Create(HWND parent, int id, const wchar_t* initial_text, bool visible,
                         HFONT font) {
  // ES_AUTOHSCROLL keeps long lines whole: a multi-line EDIT wraps without
  // it. ES_WANTRETURN makes Enter a line break.
  DWORD style = WS_CHILD | ES_MULTILINE | ES_AUTOHSCROLL | ES_AUTOVSCROLL | ES_WANTRETURN;
  if (visible)
    style |= WS_VISIBLE | WS_TABSTOP | WS_HSCROLL | WS_VSCROLL;
  edit_ = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", initial_text, style, 0, 0, 0, 0, parent,
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                          reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE)),
                          nullptr);
  if (!edit_)
    return;
  SendMessageW(edit_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  // 0 lifts the limit on typed text: only memory bounds the editor.
  SendMessageW(edit_, EM_SETLIMITTEXT, 0, 0);
}

std::u16string EditControl::Text() const {
  const int length = GetWindowTextLengthW(edit_);
  if (length <= 0)
    return {};
  std::u16string text(static_cast<std::size_t>(length), u'\0');
  const int copied = GetWindowTextW(edit_, sys::AsWide(text.data()), length + 1);
  text.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
  return text;
}

void EditControl::ReadTextInParts(TextPartSink& sink) const {
  // A multi-line control keeps its text in one buffer of the program's local
  // heap, NUL-terminated, and gives its handle out for reading. Locked, it
  // stays where it is as long as the control gets no message, and nothing
  // here sends it one: the sink encodes and writes files only.
  const int length = GetWindowTextLengthW(edit_);
  const auto buffer = reinterpret_cast<HLOCAL>(SendMessageW(edit_, EM_GETHANDLE, 0, 0));
  const auto* text = buffer ? static_cast<const wchar_t*>(LocalLock(buffer)) : nullptr;
  if (!text) {
    TextControl::ReadTextInParts(sink);
    return;
  }
  // Unlocked however the sink ends, so that the control can move its buffer
  // again when it next changes.
  struct Unlock {
    HLOCAL buffer;
    ~Unlock() { LocalUnlock(buffer); }
  } unlock{buffer};
  // As much as Text() would copy: up to the first NUL, if one was typed in.
  const std::size_t size = wcsnlen(text, static_cast<std::size_t>(length > 0 ? length : 0));
  sink.TakePart(std::u16string_view(sys::FromWide(text), size));
}

bool EditControl::ReplaceText(std::u16string text) {
  // One WM_SETTEXT, which the line list brackets with SuspendRepaint; the
  // control measures every line in the editor's font however the text
  // arrives. It answers FALSE, keeping its text, when it cannot allocate room
  // for the new one.
  return SetWindowTextW(edit_, sys::AsWide(text)) != FALSE;
}

void EditControl::SuspendRepaint() {
  if (suspended_++ > 0)
    return;
  redraw_turned_off_ = (GetWindowLongPtrW(edit_, GWL_STYLE) & WS_VISIBLE) != 0;
  if (redraw_turned_off_)
    SendMessageW(edit_, WM_SETREDRAW, FALSE, 0);
}

void EditControl::ResumeRepaint() {
  if (suspended_ == 0 || --suspended_ > 0)
    return;
  if (!redraw_turned_off_)
    return;
  redraw_turned_off_ = false;
  SendMessageW(edit_, WM_SETREDRAW, TRUE, 0);
  RedrawWindow(edit_, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN);
}

}  // namespace dide::ui::win32

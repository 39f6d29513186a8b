#include "ui/win32/EditControl.h"

#include <cwchar>

#include "sys/win32/Wide.h"
#include "text/LineRules.h"
#include "text/TextChunks.h"
#include "text/Utf16Form.h"
#include "util/Fingerprint.h"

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

template <typename Read>
auto EditControl::WithText(const Read& read) const {
  // A multi-line control keeps its text in one buffer of the program's local
  // heap, NUL-terminated, and gives its handle out for reading. Locked, it
  // stays where it is as long as the control gets no message, and nothing
  // here sends it one.
  const int length = GetWindowTextLengthW(edit_);
  const auto buffer = reinterpret_cast<HLOCAL>(SendMessageW(edit_, EM_GETHANDLE, 0, 0));
  const auto* text = buffer ? static_cast<const wchar_t*>(LocalLock(buffer)) : nullptr;
  if (!text) {
    const std::u16string copy = Text();
    return read(std::u16string_view(copy).substr(0, copy.find(u'\0')));
  }
  // Unlocked however the reading ends, so that the control can move its
  // buffer again when it next changes.
  struct Unlock {
    HLOCAL buffer;
    ~Unlock() { LocalUnlock(buffer); }
  } unlock{buffer};
  const std::size_t size = wcsnlen(text, static_cast<std::size_t>(length > 0 ? length : 0));
  return read(std::u16string_view(sys::FromWide(text), size));
}

std::unique_ptr<TextLoad> EditControl::BeginLoad(const TextEncoding& encoding, std::size_t size) {
  return LoadIntoUtf16Form(encoding, size,
                           [this](std::u16string text) { return Take(std::move(text)); });
}

bool EditControl::Take(std::u16string text) {
  if (static_cast<std::size_t>(GetWindowTextLengthW(edit_)) == text.size() && text == Text())
    return true;  // the same text: nothing to draw again
  // One WM_SETTEXT, drawn once; the control measures every line in the
  // editor's font however the text arrives. A hidden control is left alone,
  // since turning drawing back on also makes a window visible.
  const bool visible = (GetWindowLongPtrW(edit_, GWL_STYLE) & WS_VISIBLE) != 0;
  if (visible)
    SendMessageW(edit_, WM_SETREDRAW, FALSE, 0);
  // The control answers FALSE, keeping its text, when it cannot allocate
  // room for the new one.
  const bool taken = SetWindowTextW(edit_, sys::AsWide(text)) != FALSE;
  if (visible) {
    SendMessageW(edit_, WM_SETREDRAW, TRUE, 0);
    RedrawWindow(edit_, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN);
  }
  return taken;
}

bool EditControl::WriteText(const TextEncoding& encoding, const EncodedChunkTaker& take) const {
  return WithText([&](std::u16string_view text) { return EncodeInChunks(text, encoding, take); });
}

void EditControl::Clear() {
  if (GetWindowTextLengthW(edit_) != 0)
    SetWindowTextW(edit_, L"");
}

void EditControl::Append(std::u16string_view text) {
  const std::u16string added(text);  // NUL-terminated
  const WPARAM end = static_cast<WPARAM>(GetWindowTextLengthW(edit_));
  SendMessageW(edit_, EM_SETSEL, end, static_cast<LPARAM>(end));
  SendMessageW(edit_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(sys::AsWide(added.c_str())));
}

std::int32_t EditControl::LineCount() const {
  return WithText([](std::u16string_view text) { return CountLines(text); });
}

std::u16string EditControl::Line(std::int32_t i) const {
  return WithText([i](std::u16string_view text) { return std::u16string(LineOf(text, i)); });
}

bool EditControl::EndsInsideALine() const {
  return WithText([](std::u16string_view text) { return dide::EndsInsideALine(text); });
}

std::optional<TextFingerprint> EditControl::Fingerprint() const {
  try {
    return WithText([](std::u16string_view text) {
      return TextFingerprint{text.size(), FingerprintOf(std::as_bytes(std::span(text)))};
    });
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

}  // namespace dide::ui::win32

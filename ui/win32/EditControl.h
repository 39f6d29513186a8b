#pragma once
// A multi-line EDIT control as the core sees it: its text is UTF-16, read in
// place from the control's own buffer. Used for the editor Memo1 and for the
// hidden line buffer MemoT.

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

  std::unique_ptr<TextLoad> BeginLoad(const TextEncoding& encoding, std::size_t size) override;
  bool WriteText(const TextEncoding& encoding, const EncodedChunkTaker& take) const override;
  void Clear() override;
  void Append(std::u16string_view text) override;
  std::int32_t LineCount() const override;
  std::u16string Line(std::int32_t i) const override;
  bool EndsInsideALine() const override;
  std::optional<TextFingerprint> Fingerprint() const override;
  void SetEditListener(TextEditListener* listener) override { listener_ = listener; }

  // The control's notice that its text changed (EN_CHANGE), from its parent.
  void Changed() {
    if (listener_)
      listener_->TextChanged();
  }

  // A copy of the whole text.
  std::u16string Text() const;

 private:
  // Calls read(text) with the text up to its first U+0000, read in place
  // where the control's buffer can be reached, else copied.
  template <typename Read>
  auto WithText(const Read& read) const;
  // The new text of a load, drawn once.
  bool Take(std::u16string text);

  HWND edit_ = nullptr;
  TextEditListener* listener_ = nullptr;
};

}  // namespace dide::ui::win32

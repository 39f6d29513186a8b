#pragma once
// The editor control seen as the program's text control, converting between
// the program's UTF-16 texts and the control's UTF-8 in whole copies. It
// keeps the program working until the line list reads and writes the
// control's UTF-8 directly.

#include <string>

#include "text/TextControl.h"
#include "ui/qt/Memo.h"

namespace dide::ui {

class MemoTextControl final : public TextControl {
 public:
  explicit MemoTextControl(Memo& memo) : memo_(memo) {}

  // CR LF between lines as the control holds them; the text ends before a
  // U+0000. Bytes left ill-formed by editing read as one U+FFFD each.
  std::u16string Text() const override;
  // The editor's own UTF-8 buffer, in place.
  std::optional<std::span<const std::byte>> OwnFormBytes() const override;
  // Refused, the old text kept, when the control could not take it.
  bool ReplaceText(std::u16string text) override;
  void SuspendRepaint() override;
  void ResumeRepaint() override;

 private:
  Memo& memo_;
  int suspended_ = 0;
};

}  // namespace dide::ui

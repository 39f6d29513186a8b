#pragma once
// The editor control seen as the program's text control. It keeps its text
// in UTF-8, so loads and saves go straight between its buffer and the file;
// only the line list's small operations (the placement file's few lines)
// pass through a UTF-16 copy.

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "text/TextControl.h"
#include "ui/qt/Memo.h"

namespace dide::ui {

class ScintillaTextControl final : public TextControl {
 public:
  explicit ScintillaTextControl(Memo& memo) : memo_(memo) {}

  TextForm Form() const override { return TextForm::kUtf8; }
  std::string_view Utf8Text() const override { return memo_.Utf8Text(); }
  std::unique_ptr<Utf8TextLoad> BeginUtf8Load() override;
  // The same buffer, as the bytes that tell whether the text changed.
  std::optional<std::span<const std::byte>> OwnFormBytes() const override {
    return std::as_bytes(std::span(memo_.Utf8Text()));
  }
  // The buffer read as UTF-16 up to its first U+0000, if one got in: lone
  // surrogates as they were loaded, bytes the user left of a character one
  // U+FFFD for each maximal subpart.
  std::u16string Text() const override;
  // Refused, the old text kept, when the control could not take it.
  bool ReplaceText(std::u16string text) override;
  void SuspendRepaint() override;
  void ResumeRepaint() override;

 private:
  Memo& memo_;
  int suspended_ = 0;
};

}  // namespace dide::ui

#pragma once
// The editor control seen as the program's text control. It keeps its text
// in UTF-8 (text/Utf8Form.h), so loads and saves go straight between its
// buffer and the file; the line list's operations work on that buffer too.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "text/TextControl.h"
#include "ui/qt/Memo.h"

namespace dide::ui {

class ScintillaTextControl final : public TextControl {
 public:
  explicit ScintillaTextControl(Memo& memo);

  std::unique_ptr<TextLoad> BeginLoad(const TextEncoding& encoding, std::size_t size) override;
  // UTF8, and ANSI at code page 65001; no other encoding writes this form.
  bool WriteText(const TextEncoding& encoding, const EncodedChunkTaker& take) const override;
  void Clear() override;
  void Append(std::u16string_view text) override;
  std::int32_t LineCount() const override;
  std::u16string Line(std::int32_t i) const override;
  bool EndsInsideALine() const override;
  std::optional<TextFingerprint> Fingerprint() const override;
  void SetEditListener(TextEditListener* listener) override { listener_ = listener; }

 private:
  // The text up to its first U+0000, in place.
  std::string_view Shown() const;

  Memo& memo_;
  TextEditListener* listener_ = nullptr;
};

}  // namespace dide::ui

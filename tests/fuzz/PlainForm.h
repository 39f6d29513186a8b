#pragma once
// The main window reduced to what the window's logic sees of it: bounds, two
// plain text controls and a status text, all in memory. The fuzz targets and
// the fault tests drive TForm1 on it, since no window can run inside a fuzzer
// or in a forked child that has no display.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "text/TextControl.h"
#include "ui/Form.h"

namespace dide::test {

// In either form a control may keep its text: UTF-16 units, or UTF-8 bytes
// as the Linux editor keeps them (its UTF-16 view then made by the plain
// reference, so that the program's own conversion is not taken on trust).
class PlainControl final : public TextControl {
 public:
  explicit PlainControl(TextForm form = TextForm::kUtf16) : form_(form) {}

  TextForm Form() const override { return form_; }
  std::string_view Utf8Text() const override { return bytes_; }
  std::unique_ptr<Utf8TextLoad> BeginUtf8Load() override;
  // In UTF-8, its bytes, as the Linux editor tells whether its text changed.
  std::optional<std::span<const std::byte>> OwnFormBytes() const override;
  std::u16string Text() const override;
  // Refuses a text longer than the capacity (units, or bytes in UTF-8), as a
  // control whose memory ran out; and fails the process if the line list
  // hands it a U+0000, which no control may receive.
  bool ReplaceText(std::u16string text) override;
  void SuspendRepaint() override { ++suspended_; }
  void ResumeRepaint() override { --suspended_; }

  // The user's typing: sets the text directly.
  void Type(std::u16string text);
  // In UTF-8: what deleting part of a character the control shows byte by
  // byte leaves.
  void TypeBytes(std::string bytes) { bytes_ = std::move(bytes); }
  void SetCapacity(std::size_t capacity) { capacity_ = capacity; }
  int Replacements() const { return replacements_; }
  int SuspendDepth() const { return suspended_; }

 private:
  class Load;
  bool Take(std::string bytes);

  TextForm form_;
  std::u16string text_;
  std::string bytes_;
  std::size_t capacity_ = std::numeric_limits<std::size_t>::max();
  int replacements_ = 0;
  int suspended_ = 0;
};

class PlainStatusBar final : public ui::StatusBar {
 public:
  std::u16string SimpleText() const { return text_; }
  void SetSimpleText(std::u16string_view text) override { text_ = text; }

 private:
  std::u16string text_;
};

class PlainForm final : public ui::Form {
 public:
  // The form design's values: the show step must replace all of them.
  explicit PlainForm(TextForm memo1_form = TextForm::kUtf16);

  ui::Bounds GetBounds() const override { return bounds_; }
  void SetBounds(const ui::Bounds& bounds) override { bounds_ = bounds; }

  PlainControl& Memo1() override { return memo1_; }
  PlainStatusBar& StatusBar1() override { return status_bar_; }
  PlainControl& MemoT() override { return memot_; }

 private:
  ui::Bounds bounds_{7, 8, 900, 700};
  PlainControl memo1_;
  PlainStatusBar status_bar_;
  PlainControl memot_;  // of the same form
};

}  // namespace dide::test

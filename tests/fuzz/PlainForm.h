#pragma once
// The main window reduced to what the window's logic sees of it: bounds, two
// plain text controls and a status text, all in memory. The fuzz targets and
// the fault tests drive TForm1 on it, since no window can run inside a fuzzer
// or in a forked child that has no display.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "text/TextControl.h"
#include "ui/Form.h"

namespace dide::test {

class PlainControl final : public TextControl {
 public:
  std::u16string Text() const override { return text_; }
  // Refuses a text longer than the capacity, as a control whose memory ran
  // out; and fails the process if the line list hands it a U+0000, which no
  // control may receive.
  bool ReplaceText(std::u16string text) override;
  void SuspendRepaint() override { ++suspended_; }
  void ResumeRepaint() override { --suspended_; }

  // The user's typing: sets the text directly.
  void Type(std::u16string text) { text_ = std::move(text); }
  void SetCapacity(std::size_t capacity) { capacity_ = capacity; }
  int Replacements() const { return replacements_; }
  int SuspendDepth() const { return suspended_; }

 private:
  std::u16string text_;
  std::size_t capacity_ = std::numeric_limits<std::size_t>::max();
  int replacements_ = 0;
  int suspended_ = 0;
};

class PlainStatusBar final : public ui::StatusBar {
 public:
  std::u16string SimpleText() const override { return text_; }
  void SetSimpleText(std::u16string_view text) override { text_ = text; }

 private:
  std::u16string text_;
};

class PlainForm final : public ui::Form {
 public:
  // The form design's values: the show step must replace all of them.
  PlainForm();

  ui::Bounds GetBounds() const override { return bounds_; }
  void SetBounds(const ui::Bounds& bounds) override { bounds_ = bounds; }

  PlainControl& Memo1() override { return memo1_; }
  PlainStatusBar& StatusBar1() override { return status_bar_; }
  PlainControl& MemoT() override { return memot_; }

 private:
  ui::Bounds bounds_{7, 8, 900, 700};
  PlainControl memo1_;
  PlainStatusBar status_bar_;
  PlainControl memot_;
};

}  // namespace dide::test

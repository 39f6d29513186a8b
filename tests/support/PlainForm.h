#pragma once
// The main window reduced to what the window's logic sees of it: bounds, two
// plain text controls and a status text, all in memory. The fuzz targets and
// the fault tests drive TForm1 on it, since no window can run inside a fuzzer
// or in a forked child that has no display.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "tests/support/PlainControl.h"
#include "ui/Form.h"

namespace dide::test {

class PlainStatusBar final : public ui::StatusBar {
 public:
  std::u16string SimpleText() const { return text_; }
  void SetSimpleText(std::u16string_view text) override { text_ = text; }

 private:
  std::u16string text_;
};

// A timer that the test fires by hand.
class PlainTimer final : public ui::SingleShotTimer {
 public:
  void Start(std::chrono::milliseconds, std::function<void()> due) override {
    if (!due_)
      due_ = std::move(due);
  }
  void Stop() override { due_ = nullptr; }
  bool Pending() const { return static_cast<bool>(due_); }
  // Makes the pending call, if any.
  void Fire() {
    if (const std::function<void()> due = std::move(due_))
      due();
  }

 private:
  std::function<void()> due_;
};

class PlainForm final : public ui::Form {
 public:
  // The form design's values: the show step must replace all of them.
  explicit PlainForm(TextForm memo1_form = TextForm::kUtf16)
      : memo1_(memo1_form, u"Memo1"), memot_(memo1_form) {}

  ui::Bounds GetBounds() const override { return bounds_; }
  void SetBounds(const ui::Bounds& bounds) override { bounds_ = bounds; }

  PlainControl& Memo1() override { return memo1_; }
  PlainStatusBar& StatusBar1() override { return status_bar_; }
  PlainControl& MemoT() override { return memot_; }
  PlainTimer& Timer1() override { return timer1_; }

 private:
  ui::Bounds bounds_{7, 8, 900, 700};
  PlainControl memo1_;
  PlainStatusBar status_bar_;
  PlainControl memot_;  // of the same form
  PlainTimer timer1_;
};

}  // namespace dide::test

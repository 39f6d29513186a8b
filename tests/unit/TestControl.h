#pragma once
// A multi-line text control that is nothing but its text: the line list's
// rules are checked on it here, and on the platforms' real controls in the
// GUI suites. It counts replacements and repaints so that the tests can see
// that a load sets the text once and repaints once.

#include <string>

#include "text/TextControl.h"

namespace dide::test {

class TestControl final : public TextControl {
 public:
  explicit TestControl(std::u16string text = {}) : text_(std::move(text)) {}

  std::u16string Text() const override { return text_; }
  bool ReplaceText(std::u16string text) override;
  void SuspendRepaint() override { ++suspended_; }
  void ResumeRepaint() override;

  int Replacements() const { return replacements_; }
  int Repaints() const { return repaints_; }
  // While set, ReplaceText refuses every text as if memory had run out.
  void RefuseTexts(bool refuse) { refuse_ = refuse; }

 private:
  std::u16string text_;
  int replacements_ = 0;
  int repaints_ = 0;
  int suspended_ = 0;
  bool refuse_ = false;
};

}  // namespace dide::test

#pragma once
// What the line list needs from a multi-line text control. Each platform's
// editor control implements it, and so do the tests' plain controls. Texts
// cross this interface in the program's own form: UTF-16 code units with
// CR LF line breaks and no U+0000.

#include <string>

namespace dide {

class TextControl {
 public:
  // The control's whole text.
  virtual std::u16string Text() const = 0;
  // Replaces the whole text in one step. Returns false, the old text kept,
  // when the control cannot take it (memory ran out). The text holds no
  // U+0000 and has CR LF breaks.
  virtual bool ReplaceText(std::u16string text) = 0;
  // While repaint is suspended the control does not draw; resuming repaints
  // it once. Calls nest.
  virtual void SuspendRepaint() = 0;
  virtual void ResumeRepaint() = 0;

 protected:
  ~TextControl() = default;
};

}  // namespace dide

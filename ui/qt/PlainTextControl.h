#pragma once
// A Qt plain-text editor seen as the program's text control. The editor's
// document separates its paragraphs by U+2029; the program's texts use CR LF.
// Both directions convert in one pass.

#include <QPlainTextEdit>
#include <string>

#include "text/TextControl.h"

namespace dide::ui {

class PlainTextControl final : public TextControl {
 public:
  explicit PlainTextControl(QPlainTextEdit& edit) : edit_(edit) {}

  // CR LF between lines; never a U+0000 (the text ends before one).
  std::u16string Text() const override;
  // The document's raw text, U+2029 between lines, as it is: no CR LF copy.
  void ReadTextInParts(TextPartSink& sink) const override;
  // One replacement of the document. Refused, the old text kept, when the
  // document would not fit in memory or when the text holds a character that
  // the document would turn into a line break (U+2029, U+FDD0, U+FDD1), so
  // that what the control holds is always the text it was given. Afterwards the caret is before the
  // first character and the view at the first line, as after any new text.
  bool ReplaceText(std::u16string text) override;
  void SuspendRepaint() override;
  void ResumeRepaint() override;

 private:
  // The document's text becomes `text`, given to it in pieces (see there).
  void SetTextInPieces(std::u16string& text);
  static void GiveBack(std::u16string& text, std::size_t begin, std::size_t end);

  QPlainTextEdit& edit_;
  int suspended_ = 0;
};

}  // namespace dide::ui

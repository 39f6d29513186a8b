#pragma once
// The multi-line text control on Qt: a plain-text editor whose lines never
// wrap, in the window's Japanese font. The main window uses it twice, as the
// editor and as the hidden line buffer.

#include <QFont>
#include <QPlainTextEdit>

namespace dide::ui {

// "メイリオ" at 13 pixels, with a Japanese font of the system where Meiryo is
// not installed.
QFont MemoFont();

class Memo final : public QPlainTextEdit {
 public:
  explicit Memo(QWidget* parent);

 protected:
  // Tab and Shift+Tab without Ctrl or Alt move the focus instead of typing.
  bool event(QEvent* event) override;
  // The control's own context menu takes the focus for a moment; the
  // selection stays drawn meanwhile, as the menu acts on it.
  void focusOutEvent(QFocusEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  // A pasted or dropped text keeps only what precedes its first U+0000,
  // because the control's text never holds one.
  void insertFromMimeData(const QMimeData* source) override;
  // A new width does not lay the lines out again: they never wrap here.
  void resizeEvent(QResizeEvent* event) override;

 private:
  void HideSelectionWithoutFocus();

  bool focus_lent_to_popup_ = false;
};

}  // namespace dide::ui

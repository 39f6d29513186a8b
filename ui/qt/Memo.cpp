#include "ui/qt/Memo.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QPalette>
#include <QResizeEvent>
#include <QStringList>

#include "ui/Design.h"

namespace dide::ui {

QFont MemoFont() {
  QFont font;
  font.setFamilies(
      QStringList{QString::fromUtf16(kEditorFontFamily), QStringLiteral("Noto Sans CJK JP")});
  font.setPixelSize(kEditorFontPixels);
  font.setWeight(QFont::Normal);
  font.setStyle(QFont::StyleNormal);
  return font;
}

Memo::Memo(QWidget* parent) : QPlainTextEdit(parent) {
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setFont(MemoFont());
  HideSelectionWithoutFocus();
}

// The text control draws its selection in the Inactive colours while it lacks
// the focus; those colours make the selection invisible.
void Memo::HideSelectionWithoutFocus() {
  QPalette colours = palette();
  colours.setBrush(QPalette::Inactive, QPalette::Highlight, QBrush(Qt::transparent));
  colours.setBrush(QPalette::Inactive, QPalette::HighlightedText,
                   colours.brush(QPalette::Inactive, QPalette::Text));
  setPalette(colours);
}

bool Memo::event(QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<const QKeyEvent*>(event);
    const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
    if (tab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
      const bool forward = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
      // The window's focus move, past the text control's own wish for tabs.
      // The editor is the window's only tab stop, so the focus stays here.
      QWidget::focusNextPrevChild(forward);
      return true;
    }
  }
  return QPlainTextEdit::event(event);
}

void Memo::focusOutEvent(QFocusEvent* event) {
  if (event->reason() == Qt::PopupFocusReason) {
    focus_lent_to_popup_ = true;
    return;
  }
  QPlainTextEdit::focusOutEvent(event);
}

void Memo::focusInEvent(QFocusEvent* event) {
  const bool back_from_popup = focus_lent_to_popup_;
  focus_lent_to_popup_ = false;
  if (back_from_popup && event->reason() == Qt::PopupFocusReason)
    return;
  QPlainTextEdit::focusInEvent(event);
}

// Qt's plain-text editor lays out every line again whenever its width
// changes, and gives each line a layout object of its own on the way (some
// 260 bytes a line, kept for good): with a million lines, the first show
// alone took 0.4 s and 260 MB more. Lines that never wrap do not change with
// the width, so the width change is passed on as none; the scroll bars are
// still fitted to the new size. The editor's lines were laid out once, at
// the width they then had, when NoWrap was set.
void Memo::resizeEvent(QResizeEvent* event) {
  if (lineWrapMode() != QPlainTextEdit::NoWrap) {
    QPlainTextEdit::resizeEvent(event);
    return;
  }
  QResizeEvent same_width(event->size(), QSize(event->size().width(), event->oldSize().height()));
  QPlainTextEdit::resizeEvent(&same_width);
}

void Memo::insertFromMimeData(const QMimeData* source) {
  if (source && source->hasText()) {
    const QString text = source->text();
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    if (nul >= 0) {
      QMimeData cut;
      cut.setText(text.left(nul));
      QPlainTextEdit::insertFromMimeData(&cut);
      return;
    }
  }
  QPlainTextEdit::insertFromMimeData(source);
}

}  // namespace dide::ui

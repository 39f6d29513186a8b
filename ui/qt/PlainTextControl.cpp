#include "ui/qt/PlainTextControl.h"

#include <QScrollBar>
#include <QTextDocument>
#include <algorithm>
#include <new>

namespace dide::ui {
namespace {

constexpr char16_t kParagraphSeparator = u'\u2029';
// Qt's document keeps these two for its frames and reads them as paragraph
// ends when text is inserted.
constexpr char16_t kFrameStart = u'\uFDD0';
constexpr char16_t kFrameEnd = u'\uFDD1';

bool DocumentCanHold(std::u16string_view text) {
  return std::none_of(text.begin(), text.end(), [](char16_t c) {
    return c == kParagraphSeparator || c == kFrameStart || c == kFrameEnd;
  });
}

QString ToQString(std::u16string_view text) {
  return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

}  // namespace

std::u16string PlainTextControl::Text() const {
  // toRawText keeps every character as the document holds it; toPlainText
  // would turn no-break spaces into spaces.
  const QTextDocument& document = *edit_.document();
  const QString raw = document.toRawText();
  std::u16string text;
  // Each paragraph after the first adds one code unit: U+2029 becomes CR LF.
  text.reserve(static_cast<std::size_t>(raw.size()) +
               static_cast<std::size_t>(std::max(document.blockCount() - 1, 0)));
  for (const QChar c : raw) {
    const char16_t unit = c.unicode();
    if (unit == u'\0')
      break;
    if (unit == kParagraphSeparator) {
      text.push_back(u'\r');
      text.push_back(u'\n');
    } else {
      text.push_back(unit);
    }
  }
  return text;
}

bool PlainTextControl::ReplaceText(std::u16string text) {
  if (!DocumentCanHold(text))
    return false;
  QString old_text;
  bool document_touched = false;
  try {
    old_text = edit_.document()->toRawText();
    // The document reads CR LF as one paragraph break.
    const QString replacement = ToQString(text);
    text = std::u16string();  // give the memory back before the document grows
    document_touched = true;
    edit_.setPlainText(replacement);
  } catch (const std::bad_alloc&) {
    if (!document_touched)
      return false;
    try {
      edit_.setPlainText(old_text);
    } catch (const std::bad_alloc&) {
      edit_.clear();  // not even the old text fits any more
    }
    return false;
  }
  edit_.moveCursor(QTextCursor::Start);
  edit_.horizontalScrollBar()->setValue(0);
  edit_.verticalScrollBar()->setValue(0);
  return true;
}

void PlainTextControl::SuspendRepaint() {
  if (suspended_++ == 0)
    edit_.setUpdatesEnabled(false);
}

void PlainTextControl::ResumeRepaint() {
  if (suspended_ == 0)
    return;
  if (--suspended_ == 0)
    edit_.setUpdatesEnabled(true);  // repaints once
}

}  // namespace dide::ui

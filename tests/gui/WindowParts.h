#pragma once
// The main window's parts as a test finds them, through Qt's object tree by
// the names of the window's design, and the editor's state as Scintilla
// itself tells it.

#include <QLabel>
#include <QString>
#include <QWidget>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "text/Utf8Form.h"
#include "ui/qt/Memo.h"
#include "ui/qt/SimpleStatusBar.h"

namespace dide::test {

template <typename Part>
Part& PartOf(const QWidget& window, const char* name) {
  Part* part = window.findChild<Part*>(QString::fromLatin1(name));
  Q_ASSERT(part);
  return *part;
}

inline ui::Memo& Memo1Of(const QWidget& window) {
  return PartOf<ui::Memo>(window, "Memo1");
}
inline ui::Memo& MemoTOf(const QWidget& window) {
  return PartOf<ui::Memo>(window, "MemoT");
}
inline ui::SimpleStatusBar& StatusBar1Of(const QWidget& window) {
  return PartOf<ui::SimpleStatusBar>(window, "StatusBar1");
}
// The one label that shows the status bar's text.
inline QLabel& StatusLabelOf(const QWidget& window) {
  QLabel* label = StatusBar1Of(window).findChild<QLabel*>();
  Q_ASSERT(label);
  return *label;
}
inline QString StatusTextOf(const QWidget& window) {
  return StatusLabelOf(window).text();
}

// Caret and anchor as byte positions in the editor's UTF-8 text.
inline std::size_t CaretOf(const ui::Memo& memo) {
  return static_cast<std::size_t>(memo.SendScintilla(ui::Memo::SCI_GETCURRENTPOS));
}
inline std::size_t AnchorOf(const ui::Memo& memo) {
  return static_cast<std::size_t>(memo.SendScintilla(ui::Memo::SCI_GETANCHOR));
}
inline void Select(ui::Memo& memo, std::size_t anchor, std::size_t caret) {
  memo.SendScintilla(ui::Memo::SCI_SETSEL, static_cast<unsigned long>(anchor),
                     static_cast<long>(caret));
}
inline bool CanUndo(const ui::Memo& memo) {
  return memo.SendScintilla(ui::Memo::SCI_CANUNDO) != 0;
}
inline bool IsModified(const ui::Memo& memo) {
  return memo.SendScintilla(ui::Memo::SCI_GETMODIFY) != 0;
}
inline int LinesOf(const ui::Memo& memo) {
  return static_cast<int>(memo.SendScintilla(ui::Memo::SCI_GETLINECOUNT));
}

// The editor's text read as UTF-16, up to its first U+0000, as the control
// reads it.
inline std::u16string TextOf(const ui::Memo& memo) {
  const std::string_view text = memo.Utf8Text();
  return Utf16FromUtf8Form(text.substr(0, text.find('\0')));
}
// The editor's whole text replaced, as the design's text is set: nothing to
// undo, not modified. False when the control could not take it.
inline bool SetTextOf(ui::Memo& memo, std::u16string_view text) {
  const std::string bytes = Utf8FormFromUtf16(text);
  const std::unique_ptr<ui::Memo::TextLoad> load = memo.BeginTextLoad();
  return load->Reserve(bytes.size()) && load->Append(bytes) && load->Commit();
}

}  // namespace dide::test

#include "ui/qt/MemoKeyMap.h"

#include <Qsci/qsciscintillabase.h>

#include <array>

namespace dide::ui {
namespace {

using Sci = QsciScintillaBase;

constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier;
constexpr Qt::KeyboardModifiers kShift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers kCtrlShift = Qt::ControlModifier | Qt::ShiftModifier;

struct Binding {
  int key;
  Qt::KeyboardModifiers modifiers;
  MemoKeyAction action;
};

constexpr MemoKeyAction Run(unsigned int command) {
  return MemoKeyAction{MemoKeyAction::kCommand, command};
}

// Moves by character, word, line, page and document, each also extending
// the selection with Shift; Home goes to the very start of the line.
constexpr std::array kBindings{
    Binding{Qt::Key_Left, kNone, Run(Sci::SCI_CHARLEFT)},
    Binding{Qt::Key_Left, kShift, Run(Sci::SCI_CHARLEFTEXTEND)},
    Binding{Qt::Key_Right, kNone, Run(Sci::SCI_CHARRIGHT)},
    Binding{Qt::Key_Right, kShift, Run(Sci::SCI_CHARRIGHTEXTEND)},
    Binding{Qt::Key_Left, kCtrl, Run(Sci::SCI_WORDLEFT)},
    Binding{Qt::Key_Left, kCtrlShift, Run(Sci::SCI_WORDLEFTEXTEND)},
    Binding{Qt::Key_Right, kCtrl, Run(Sci::SCI_WORDRIGHT)},
    Binding{Qt::Key_Right, kCtrlShift, Run(Sci::SCI_WORDRIGHTEXTEND)},
    Binding{Qt::Key_Up, kNone, Run(Sci::SCI_LINEUP)},
    Binding{Qt::Key_Up, kShift, Run(Sci::SCI_LINEUPEXTEND)},
    Binding{Qt::Key_Down, kNone, Run(Sci::SCI_LINEDOWN)},
    Binding{Qt::Key_Down, kShift, Run(Sci::SCI_LINEDOWNEXTEND)},
    Binding{Qt::Key_Home, kNone, Run(Sci::SCI_HOME)},
    Binding{Qt::Key_Home, kShift, Run(Sci::SCI_HOMEEXTEND)},
    Binding{Qt::Key_End, kNone, Run(Sci::SCI_LINEEND)},
    Binding{Qt::Key_End, kShift, Run(Sci::SCI_LINEENDEXTEND)},
    Binding{Qt::Key_PageUp, kNone, Run(Sci::SCI_PAGEUP)},
    Binding{Qt::Key_PageUp, kShift, Run(Sci::SCI_PAGEUPEXTEND)},
    Binding{Qt::Key_PageDown, kNone, Run(Sci::SCI_PAGEDOWN)},
    Binding{Qt::Key_PageDown, kShift, Run(Sci::SCI_PAGEDOWNEXTEND)},
    Binding{Qt::Key_Home, kCtrl, Run(Sci::SCI_DOCUMENTSTART)},
    Binding{Qt::Key_Home, kCtrlShift, Run(Sci::SCI_DOCUMENTSTARTEXTEND)},
    Binding{Qt::Key_End, kCtrl, Run(Sci::SCI_DOCUMENTEND)},
    Binding{Qt::Key_End, kCtrlShift, Run(Sci::SCI_DOCUMENTENDEXTEND)},
    // The clipboard, undo and redo, in both of their usual spellings.
    Binding{Qt::Key_A, kCtrl, Run(Sci::SCI_SELECTALL)},
    Binding{Qt::Key_C, kCtrl, Run(Sci::SCI_COPY)},
    Binding{Qt::Key_X, kCtrl, Run(Sci::SCI_CUT)},
    Binding{Qt::Key_V, kCtrl, Run(Sci::SCI_PASTE)},
    Binding{Qt::Key_Delete, kShift, Run(Sci::SCI_CUT)},
    Binding{Qt::Key_Insert, kCtrl, Run(Sci::SCI_COPY)},
    Binding{Qt::Key_Insert, kShift, Run(Sci::SCI_PASTE)},
    Binding{Qt::Key_Z, kCtrl, Run(Sci::SCI_UNDO)},
    Binding{Qt::Key_Y, kCtrl, Run(Sci::SCI_REDO)},
    Binding{Qt::Key_Z, kCtrlShift, Run(Sci::SCI_REDO)},
    // Deleting: a character (or the selection), or to the word's edge.
    Binding{Qt::Key_Backspace, kNone, Run(Sci::SCI_DELETEBACK)},
    Binding{Qt::Key_Backspace, kShift, Run(Sci::SCI_DELETEBACK)},
    Binding{Qt::Key_Delete, kNone, Run(Sci::SCI_CLEAR)},
    Binding{Qt::Key_Backspace, kCtrl, Run(Sci::SCI_DELWORDLEFT)},
    Binding{Qt::Key_Delete, kCtrl, Run(Sci::SCI_DELWORDRIGHT)},
    // Every Return is one line break, CR LF: a Shift+Return that put
    // another separator into the text would be saved as a character the
    // user never saw as one.
    Binding{Qt::Key_Return, kNone, Run(Sci::SCI_NEWLINE)},
    Binding{Qt::Key_Return, kShift, Run(Sci::SCI_NEWLINE)},
    Binding{Qt::Key_Enter, kNone, Run(Sci::SCI_NEWLINE)},
    Binding{Qt::Key_Enter, kShift, Run(Sci::SCI_NEWLINE)},
    // Tab alone moves the focus (the window takes it); with Ctrl the
    // editor gets it and types it, whatever is selected.
    Binding{Qt::Key_Tab, kCtrl, MemoKeyAction{MemoKeyAction::kInsertTab, 0}},
};

}  // namespace

std::optional<MemoKeyAction> PlainTextKey(int key, Qt::KeyboardModifiers modifiers) {
  const Qt::KeyboardModifiers counted =
      modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  for (const Binding& binding : kBindings) {
    if (binding.key == key && binding.modifiers == counted)
      return binding.action;
  }
  return std::nullopt;
}

}  // namespace dide::ui

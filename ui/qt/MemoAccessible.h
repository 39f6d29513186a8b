#pragma once
// The editor as screen readers see it: its text in UTF-16 offsets, as Qt's
// accessibility asks, taken from Scintilla's UTF-16 index of line starts so
// that no offset is counted from the start of the text. The index is made
// the first time a screen reader asks for the text of a document.

#include "ui/qt/Memo.h"

namespace dide::ui {

// Installs, once, the accessibility factory that gives every Memo this
// interface. Called after Scintilla installed its own, so ours is asked
// first (Qt asks the latest factory first).
void InstallMemoAccessibility();

// Tells a screen reader, when one listens, of an edit just made: the text
// removed or inserted, at its UTF-16 offset.
void TellScreenReadersOfTheEdit(Memo& memo, const Memo::Edit& edit);

// Tells a screen reader, when one listens, where the caret and the selection
// now are, in UTF-16 offsets: Scintilla tells none of it.
void TellScreenReadersOfTheCaret(Memo& memo);

}  // namespace dide::ui

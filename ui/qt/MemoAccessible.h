#pragma once
// The editor as screen readers see it: its text in UTF-16 offsets, as Qt's
// accessibility asks, taken from Scintilla's UTF-16 index of line starts so
// that no offset is counted from the start of the text. The index is made
// the first time a screen reader asks for the text of a document.

namespace dide::ui {

// Installs, once, the accessibility factory that gives every Memo this
// interface. Called after Scintilla installed its own, so ours is asked
// first (Qt asks the latest factory first).
void InstallMemoAccessibility();

}  // namespace dide::ui

#pragma once
// The keys of a plain multi-line text control, as Scintilla commands. Scintilla
// binds many more (line duplication and transposition, case changes,
// rectangular selection, zoom, ...) that a plain text control does not have,
// so the editor clears all of its bindings and asks this table instead.

#include <Qt>
#include <optional>

namespace dide::ui {

// What a key does in the editor.
struct MemoKeyAction {
  enum Kind { kCommand, kInsertTab } kind;
  unsigned int command;  // the Scintilla message, for kCommand
};

// The action for a key with these modifiers (Shift, Ctrl, Alt and Meta
// count; the keypad's does not), or nothing when the plain text control has
// no such key.
std::optional<MemoKeyAction> PlainTextKey(int key, Qt::KeyboardModifiers modifiers);

}  // namespace dide::ui

#pragma once
// The journals of windows that died: those beside the working file that no
// running window holds. At the show step the first one that can be applied
// gives the editor its text and goes on as this window's journal; each other
// one's text goes to the first free backup name of the working file, and a
// journal that cannot be applied is moved, untouched, to the first free
// backup name of its own.

#include <optional>

#include "app/journal/Journal.h"
#include "app/journal/JournalFormat.h"
#include "sys/Path.h"
#include "text/TextControl.h"

namespace dide::journal {

// Returns the header of the journal whose text `editor` now holds, which
// `journal` has adopted; nothing when no journal gave the editor a text.
// `buffer`, a control of the editor's kind, carries the other texts to their
// backups.
std::optional<JournalHeader> RecoverOrphans(const sys::Path& working_file, TextControl& editor,
                                            TextControl& buffer, Journal& journal);

}  // namespace dide::journal

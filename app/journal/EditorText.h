#pragma once
// The editor's text as the journal keeps it: UTF-8, as the control writes
// it. Scintilla's edit notices count in the same bytes where its text is
// well-formed UTF-8, which is all a user can type.

#include <string>
#include <string_view>

#include "text/TextControl.h"

namespace dide::journal {

// The control's whole text in UTF-8. Throws std::bad_alloc.
std::string TextOf(const TextControl& control);

// `text` (UTF-8) into `control` as its whole text, bytes that are not
// well-formed each as U+FFFD; false, the old text kept, when the control
// cannot take it. `text` may be used up on the way.
bool PutText(TextControl& control, std::string& text);

}  // namespace dide::journal

#pragma once
// How the editor's text is saved to the working file or a backup of it, one
// rule for the close and for the recovery of a dead window's journal.

#include "sys/Path.h"
#include "sys/SafeSave.h"
#include "sys/Status.h"
#include "text/Lines.h"
#include "text/TextEncoding.h"

namespace dide {

// The working file's encoding rule: UTF-8 for a file read as UTF-8
// (`recorded`), else ANSI.
const TextEncoding& SaveEncodingFor(const TextEncoding* recorded);

// The text of `lines` into `path` in SaveEncodingFor(recorded), in UTF-8 with
// its mark all the same where that could not hold every character.
sys::Status SaveTextTo(const Lines& lines, const TextEncoding* recorded, const sys::Path& path,
                       const sys::SaveOptions& options = {});

}  // namespace dide

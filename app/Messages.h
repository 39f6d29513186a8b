#pragma once
// What the window tells the user, in Japanese and in English: that the
// working file could not be shown in full at the show step, that the close
// saved the typed text under a backup name instead, and that it could save
// it nowhere (TextNotSaved). Each names the files and the reason.

#include <string_view>
#include <vector>

#include "sys/Path.h"
#include "sys/Status.h"
#include "ui/Message.h"

namespace dide {

struct FailedWrite {
  sys::Path path;
  sys::Status status;
};

// Why the show step did not bring the working file's whole content into the
// editor, although a file was there.
struct Shortfall {
  enum Kind {
    kNotRead,        // `status` says why
    kNotText,        // bytes not valid in its encoding, or a NUL character
    kOddByte,        // UTF-16 ending with half a code unit
    kLoneSurrogate,  // UTF-16 with half of a surrogate pair, which no save can write
  };
  Kind kind;
  sys::Status status;
};

// `label` names the encoding the file was read in ("[UTF-8]"); empty when it
// was not read.
ui::Message NotShownInFullMessage(const sys::Path& path, const Shortfall& shortfall,
                                  std::u16string_view label);
ui::Message SavedElsewhereMessage(const sys::Path& path, const sys::Path& backup,
                                  const std::vector<FailedWrite>& failures);
ui::Message TextNotSavedMessage(const std::vector<FailedWrite>& failures);

}  // namespace dide

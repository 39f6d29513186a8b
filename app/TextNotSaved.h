#pragma once
// The error the close step raises when the editor's edited text could be
// written nowhere: neither to the working file nor to a backup file beside
// it. Its message, in Japanese and in English, names each file that could
// not be written with the reason, and says that closing the window again
// discards the text.

#include <vector>

#include "app/Messages.h"
#include "ui/Message.h"

namespace dide {

class TextNotSaved : public ui::MessageError {
 public:
  explicit TextNotSaved(const std::vector<FailedWrite>& failures)
      : ui::MessageError(TextNotSavedMessage(failures)) {}
};

}  // namespace dide

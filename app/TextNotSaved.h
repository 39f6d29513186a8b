#pragma once
// The error the close step raises when the editor's edited text could be
// written nowhere: neither to the working file nor to a backup file beside
// it. Its message, in Japanese and in English, names each file that could
// not be written with the system's reason, and says that closing the window
// again discards the text.

#include <stdexcept>
#include <string>
#include <vector>

#include "sys/Path.h"
#include "sys/Status.h"

namespace dide {

struct FailedWrite {
  sys::Path path;
  sys::Status status;
};

class TextNotSaved : public std::runtime_error {
 public:
  explicit TextNotSaved(const std::vector<FailedWrite>& failures);
};

// The message of TextNotSaved, UTF-8.
std::string TextNotSavedMessage(const std::vector<FailedWrite>& failures);

}  // namespace dide

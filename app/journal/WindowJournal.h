#pragma once
// The journal's part in the main window's life: at the show step the texts
// of windows that died come back, then every edit goes into this window's
// journal, and a clean end removes it.

#include <optional>
#include <string>

#include "app/journal/Journal.h"
#include "app/journal/JournalFormat.h"
#include "sys/Path.h"
#include "ui/Form.h"

namespace dide::journal {

class WindowJournal final : public TextEditListener {
 public:
  WindowJournal(ui::Form& form, sys::Path working_file);
  ~WindowJournal();

  // Before the working file is read: the text of a window that died, if one
  // is found, is now the editor's, and its header says what that window's
  // show step had found.
  std::optional<JournalHeader> Recover();
  // After the show step: edits from now on are journalled, under `header`
  // unless the journal was recovered.
  void Begin(const JournalHeader& header);
  // The text is safe elsewhere, or the user let it go.
  void End();

  void TextEdited(std::size_t position, std::size_t removed,
                  std::span<const std::byte> inserted) override;
  void TextChanged() override;

 private:
  ui::Form& form_;
  sys::Path working_file_;
  Journal journal_;
  bool recovered_ = false;
  // For a control that only says that its text changed: its text as the
  // journal saw it last, and whether that is known.
  std::string seen_;
  bool seen_known_ = false;
};

}  // namespace dide::journal

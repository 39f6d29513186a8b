/*
 * Connects the editor's change notices to a Journal. Recover must run before Begin, which keeps a
 * recovered header and starts listening. Exact edits pass straight through TextEdited, while
 * TextChanged works out the edit by comparing the text with the copy in seen_.
 */
#include "app/journal/WindowJournal.h"

#include "app/journal/ChangedRange.h"
#include "app/journal/EditorText.h"
#include "app/journal/Orphans.h"

#include <new>

namespace dide::journal {

WindowJournal::WindowJournal(ui::Form& form, sys::Path working_file)
    : form_(form),
      working_file_(std::move(working_file)),
      journal_(form.Memo1(), form.Timer1(), working_file_) {}

WindowJournal::~WindowJournal() {
  form_.Memo1().SetEditListener(nullptr);
}

std::optional<JournalHeader> WindowJournal::Recover() {
  std::optional<JournalHeader> header =
      RecoverOrphans(working_file_, form_.Memo1(), form_.MemoT(), journal_);
  recovered_ = header.has_value();
  return header;
}

void WindowJournal::Begin(const JournalHeader& header) {
  if (!recovered_)
    journal_.SetHeader(header);
  // Listening starts only here, so the text that recovery puts into the editor is not journalled
  // as an edit.
  form_.Memo1().SetEditListener(this);
}

void WindowJournal::End() {
  form_.Memo1().SetEditListener(nullptr);
  journal_.Remove();
}

void WindowJournal::TextEdited(std::size_t position, std::size_t removed,
                               std::span<const std::byte> inserted) {
  journal_.Edited(TextEdit{position, removed, inserted});
}

void WindowJournal::TextChanged() {
  try {
    const std::string now = TextOf(form_.Memo1());
    const std::span<const std::byte> bytes = std::as_bytes(std::span(now));
    if (!seen_known_) {
      // The first change seen: the journal starts from the whole text.
      journal_.Resync();
      seen_.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      seen_known_ = true;
      return;
    }
    const std::span<const std::byte> seen = std::as_bytes(std::span(seen_.data(), seen_.size()));
    const ChangedRange range = FindChangedRange(seen, bytes);
    const std::span<const std::byte> inserted = bytes.subspan(range.position, range.inserted);
    journal_.Edited({range.position, range.removed, inserted});
    // Applies the same edit to the copy, after the journal has taken it, so the next comparison
    // starts from this text.
    seen_.replace(range.position, range.removed, reinterpret_cast<const char*>(inserted.data()),
                  inserted.size());
  } catch (const std::bad_alloc&) {
    // The copy may now lag behind the journal, so it is dropped and the next change goes through
    // Resync with the whole text.
    seen_known_ = false;
    seen_ = std::string();
  }
}

}  // namespace dide::journal

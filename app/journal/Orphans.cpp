#include "app/journal/Orphans.h"

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

#include "app/BackupName.h"
#include "app/SaveText.h"
#include "app/journal/EditorText.h"
#include "app/journal/JournalNames.h"
#include "sys/Files.h"
#include "sys/HeldFile.h"
#include "text/Lines.h"

namespace dide::journal {
namespace {

struct Orphan {
  std::uint32_t index = 0;
  sys::Path path;
  sys::HeldFile file;
  JournalReading reading;
};

// The working file's journals in the order of their names.
std::vector<std::pair<std::uint32_t, sys::Path>> JournalsBeside(const sys::Path& working_file) {
  std::vector<std::pair<std::uint32_t, sys::Path>> journals;
  const sys::Path folder(FolderPart(working_file));
  std::vector<sys::Path> names;
  if (!sys::NamesInFolder(folder, names))
    return journals;
  for (const sys::Path& name : names) {
    if (const auto index = JournalIndex(name, NamePart(working_file)))
      journals.emplace_back(*index, folder + name);
  }
  std::sort(journals.begin(), journals.end());
  return journals;
}

// Holds and reads the journal at `path` when no running window holds it.
// False when a window holds it, it went away, or it cannot be opened; a
// journal that cannot be applied has been moved to a backup name then.
bool TakeOrphan(Orphan& orphan) {
  if (!orphan.file.OpenExisting(orphan.path))
    return false;
  ByteBuffer bytes;
  bool usable = false;
  if (orphan.file.ReadAll(bytes)) {
    try {
      orphan.reading = ReadJournal(bytes.Span());
      usable = orphan.reading.usable;
    } catch (const std::bad_alloc&) {
      usable = false;
    }
  }
  if (usable)
    return true;
  orphan.file.Close();
  (void)sys::RenameWithoutReplacing(orphan.path, FreeBackupName(orphan.path));
  return false;
}

// A text beyond the first into a backup of the working file; its journal
// goes once the text is safe.
void SaveToBackup(Orphan& orphan, const sys::Path& working_file, TextControl& buffer) {
  Lines lines(buffer);
  if (PutText(buffer, orphan.reading.text) &&
      SaveTextTo(lines, orphan.reading.header.encoding, FreeBackupName(working_file),
                 sys::SaveOptions::NewFileOnly())) {
    (void)orphan.file.RemoveAndClose(orphan.path);
  }
  orphan.reading.text = std::string();
  lines.Clear();
}

}  // namespace

std::optional<JournalHeader> RecoverOrphans(const sys::Path& working_file, TextControl& editor,
                                            TextControl& buffer, Journal& journal) {
  std::optional<JournalHeader> recovered;
  for (auto& [index, path] : JournalsBeside(working_file)) {
    Orphan orphan;
    orphan.index = index;
    orphan.path = std::move(path);
    if (!TakeOrphan(orphan))
      continue;
    if (!recovered && PutText(editor, orphan.reading.text)) {
      recovered = orphan.reading.header;
      orphan.reading.text = std::string();
      journal.SetHeader(*recovered);
      journal.Adopt(std::move(orphan.file), orphan.path, orphan.reading.whole_size);
    } else {
      SaveToBackup(orphan, working_file, buffer);
    }
  }
  return recovered;
}

}  // namespace dide::journal

#pragma once
// The journal of one window: every edit of the editor, written to a file
// beside the working file as it is made, so that a process that dies keeps
// the text it was shown and what was typed since. The file is made at the
// first edit, with the whole text; each later edit is appended before the
// next input is handled and reaches the disk within a second. When the file
// has grown past max(4 MiB, twice the text) it is rewritten as the whole
// text. Where no file can be made, typing goes on without one.

#include <cstdint>
#include <string>

#include "app/journal/JournalFormat.h"
#include "sys/HeldFile.h"
#include "sys/Path.h"
#include "text/TextControl.h"
#include "ui/Timer.h"

namespace dide::journal {

class Journal {
 public:
  // Journals the edits of `control` under the first free journal name of
  // `working_file` (see JournalNames.h).
  Journal(const TextControl& control, ui::SingleShotTimer& timer, sys::Path working_file);
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;
  // The hold ends; the file stays for the next start to find.
  ~Journal();

  // What a journal made from now on says of the working file.
  void SetHeader(const JournalHeader& header) { header_ = header; }
  // Goes on in `file`, a dead window's journal at `path` whose whole records
  // end at `whole_size` and whose text the editor now holds.
  void Adopt(sys::HeldFile file, sys::Path path, std::uint64_t whole_size);

  // The control made `edit`; its text is the text after it.
  void Edited(const TextEdit& edit);
  // The text changed in a way nobody told: the file is made, or rewritten,
  // with the whole text.
  void Resync();
  // The text is safe elsewhere (or the user let it go): the file goes.
  void Remove();

  bool IsOpen() const { return file_.IsOpen(); }
  const sys::Path& Path() const { return path_; }

 private:
  void Due();
  void ArmTimer();
  void Make();
  void Rewrite();
  sys::Status MakeContent(sys::ByteSink& sink);
  void Failed();
  bool OverBound() const;

  const TextControl& control_;
  ui::SingleShotTimer& timer_;
  sys::Path working_file_;
  JournalHeader header_;

  sys::HeldFile file_;
  sys::Path path_;
  std::uint64_t size_ = 0;       // the file's bytes
  std::uint64_t text_size_ = 0;  // the text's bytes after the last edit
  // An edit could not be written: the file is behind the text and takes no
  // more edits until a rewrite (tried at each timer call) brings it level.
  bool behind_ = false;
  // No file could be made: tried again after the timer's delay.
  bool unmade_ = false;
  bool timer_pending_ = false;
  // After a rewrite that failed, the bound is this much higher.
  std::uint64_t deferred_ = 0;
  bool ended_ = false;
  // Adopted: the first edit rewrites the file with the editor's text.
  bool resync_ = false;
  std::string record_;
};

}  // namespace dide::journal
